// The copier's map: how far the copy got and what failed, written as it
// goes so that an interrupted copy resumes without reading again what was
// done.
#pragma once
#include <cstdint>
#include <string>

#include "drive/sector_ranges.h"
#include "report/tool_documents.h"

struct CopyMap {
    std::string source, target;     // as named on the command line
    uint64_t sectors = 0;           // the source's
    uint32_t sector_bytes = 0;
    uint64_t copied = 0;            // every sector below it is on the target
    bool verified = false;          // the read-back comparison ran to the end
    SectorRanges unreadable;        // of the source, written as zeros
    SectorRanges write_errors;      // of the target
    SectorRanges differ;            // found by the comparison
};

std::string map_text(const CopyMap& map);
// The map a map_text made; false for anything else.
bool parse_map(const std::string& text, CopyMap& map);

// Where the map goes unless named: beside the program, after the target's
// file name (letters, digits, '.', '_' and '-' of it): "sdc.map".
std::string default_map_path(const std::string& program_path, const std::string& target);
// Writes the map in place of the old one, whole or not at all.
bool save_map(const std::string& path, const CopyMap& map);

// What a copy's documents say it came to: stopped when it did not reach the
// end, or when a comparison was asked for (`compare`) and did not finish.
ToolOutcome mirror_outcome(const CopyMap& map, bool compare);
