// The copier's map: how far the copy got and what failed, written as it
// goes so that an interrupted copy resumes without reading again what was
// done.
#pragma once
#include <cstdint>
#include <string>

#include <vector>

#include "drive/sector_ranges.h"
#include "platform/tool.h"
#include "report/tool_documents.h"

// A copied sector and the SHA-256 of what each disk held there when the map
// was written: a resume reads them again to know the disks are the same.
struct MapSample {
    uint64_t lba = 0;
    std::string source_sha256, target_sha256;
};

struct CopyMap {
    std::string source, target;     // as named on the command line
    // What identifies the two disks; a map of the first version has none,
    // and no copy can go on from it.
    bool identified = false;
    ToolDiskIdentity source_disk, target_disk;
    std::vector<MapSample> samples;
    uint64_t sectors = 0;           // the source's
    uint32_t sector_bytes = 0;
    uint64_t copied = 0;            // every sector below it is on the target
    bool verified = false;          // the read-back comparison ran to the end
    SectorRanges unreadable;        // of the source, written as zeros
    SectorRanges write_errors;      // of the target
    SectorRanges differ;            // found by the comparison
};

std::string map_text(const CopyMap& map);
// The map a map_text made (or one of the first version, without the disks'
// facts); false for anything else.
bool parse_map(const std::string& text, CopyMap& map);
// Whether `text` begins as a map of this copy: the map's first line, then
// `source` and `target` as its source and target.
bool map_names_copy(const std::string& text, const std::string& source, const std::string& target);
// The most bytes the map of a copy of `sectors` can take, however many
// ranges its lists hold: a longer file is no map of it.
uint64_t map_size_limit(uint64_t sectors);

// Where the map goes unless named: beside the program, after the target's
// file name (letters, digits, '.', '_' and '-' of it): "sdc.map".
std::string default_map_path(const std::string& program_path, const std::string& target);
// Writes the map in place of the old one, whole or not at all, and only
// where nothing is or a regular file that is not one of the open disks.
bool save_map(const std::string& path, const CopyMap& map);

// What a copy's documents say it came to: stopped when it did not reach the
// end, or when a comparison was asked for (`compare`) and did not finish.
ToolOutcome mirror_outcome(const CopyMap& map, bool compare);
