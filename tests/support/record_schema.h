// Every record the tests make is checked against the schema the register
// and other importers read: schema/velqor.evidence.v1.json.
#pragma once
#include <string>
#include <vector>

#include "support/programs.h"

#ifndef VELQOR_SOURCE_DIR
#error "the schema is read from the source tree"
#endif

inline std::string record_schema_path() { return std::string(VELQOR_SOURCE_DIR) + "/schema/velqor.evidence.v1.json"; }

// What is wrong with the records at `paths`, one line each; empty when every
// one matches the schema.
inline std::string record_schema_errors(const std::vector<std::string>& paths)
{
    std::vector<std::string> args = {"python3", std::string(VELQOR_SOURCE_DIR) + "/tests/support/check_records.py",
                                     record_schema_path()};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string out;
    int status = run_program(args, &out);
    if (status == 0) return {};
    return out.empty() ? "check_records.py failed (python3-jsonschema: scripts/install-deps)" : out;
}

inline std::string record_schema_errors(const std::string& path) { return record_schema_errors(std::vector{path}); }
