// The record's schema, and the check of a record against it. Only the
// keywords the record schema uses are known; a schema with any other is
// refused when it is loaded, so nothing in it is silently ignored.
#pragma once
#include <map>
#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

struct RecordSchema {
    nlohmann::json root;
    // Each `pattern` compiled once, when the schema is loaded.
    std::map<std::string, std::shared_ptr<std::regex>> patterns;
};

// False with `error` when the text is not JSON or uses a keyword, a `$ref`
// or a value outside the subset.
bool load_schema(const std::string& text, RecordSchema& out, std::string& error);

// Empty when the record validates; else one line: where and why.
std::string schema_violation(const RecordSchema& schema, const nlohmann::json& record);
