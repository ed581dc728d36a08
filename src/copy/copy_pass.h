// The copier's two passes: every sector of the source onto the target in
// spans, then the target read back and held against the source.
#pragma once
#include <cstdint>
#include <string>

#include "copy/copy_map.h"
#include "drive/range_read.h"

struct CopyDisks {
    uint8_t source, target;     // BIOS drives
    DiskSize size;              // the source's
    std::string map_path;       // empty: no map is kept
    // On velqor's pass screen (the full-screen form): its progress, its
    // failure count, and Esc asking whether to stop, instead of standard
    // error and the signals. The copy and the comparison are one method:
    // `before` sectors of it done when the pass starts, `all` in all.
    bool screen = false;
    uint64_t before = 0, all = 0;
};

// Copies from map.copied to the end, keeping the map up to date on disk
// about once a second and at the end. 0 when it ran to the end; the signal
// that stopped it otherwise (5 for the operator on the pass screen); -1
// when there was no memory for its buffers.
int run_copy(const CopyDisks& disks, CopyMap& map);
// Reads both disks and lists in map.differ each target sector that is not
// the source's (zeros where the source could not be read). As run_copy.
int run_compare(const CopyDisks& disks, CopyMap& map);
