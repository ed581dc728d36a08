// The search over the disk open in the editor: forward from a byte of a
// sector, in spans as the passes read, with a progress line and Esc to stop.
#pragma once
#include <cstdint>

struct SearchResult {
    enum Kind { found, not_found, stopped } kind;
    uint64_t lba;           // found: the sector the match starts in
    uint32_t offset;        //        and its byte
    uint64_t unreadable;    // sectors that could not be read and were passed over
};

SearchResult run_search(uint64_t from_lba, uint32_t from_offset);
