// The sets to send, gathered from what the operator names: files, stems
// and folders, grouped by stem.
#pragma once
#include <string>
#include <vector>

struct OutgoingSet {
    std::string stem;                   // the path without its extension
    std::vector<std::string> files;     // STEM.json and those of .RPT, .pdf, .sig that exist
};

// False with `error` for an argument that is no file, stem or folder, or
// names no record.
bool gather_sets(const std::vector<std::string>& args, std::vector<OutgoingSet>& out, std::string& error);
