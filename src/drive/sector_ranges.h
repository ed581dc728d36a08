// Sectors as ranges, the way an operator reads them: "100-102, 5000".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SectorRange {
    uint64_t first, last;       // both inside
};

// Sectors added in rising order; a sector next to the last range joins it.
struct SectorRanges {
    std::vector<SectorRange> ranges;
    uint64_t count = 0;         // sectors in all
};

void add_sectors(SectorRanges& list, uint64_t first, uint64_t count);
inline void add_sector(SectorRanges& list, uint64_t lba) { add_sectors(list, lba, 1); }

// Whether sector `s` is in the list.
bool holds_sector(const SectorRanges& list, uint64_t s);

// "100-102, 5000"; past `limit` ranges, ", ... and N more ranges".
std::string ranges_text(const SectorRanges& list, size_t limit = SIZE_MAX);
// The text ranges_text makes (whole, without a limit) read back, appended
// to `list`; false for anything else.
bool parse_ranges(std::string_view text, SectorRanges& list);

// Drops every sector from `end` on.
void keep_below(SectorRanges& list, uint64_t end);
