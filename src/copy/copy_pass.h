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
};

// Copies from map.copied to the end, keeping the map up to date on disk
// about once a second and at the end. 0 when it ran to the end; the signal
// that stopped it otherwise; -1 when there was no memory for its buffers.
int run_copy(const CopyDisks& disks, CopyMap& map);
// Reads both disks and lists in map.differ each target sector that is not
// the source's (zeros where the source could not be read). As run_copy.
int run_compare(const CopyDisks& disks, CopyMap& map);
