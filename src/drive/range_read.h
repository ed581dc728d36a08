// Reading a disk range the way the command-line programs do: in spans, as
// fast as the disk allows, and sector by sector where a span fails.
#pragma once
#include <cstdint>
#include <string>

#include "drive/sector_ranges.h"

struct DiskSize {
    uint64_t sectors;           // 0: the disk answers no size
    uint32_t sector_bytes;
};

// What the disk of BIOS drive `drive` (80h + index) says of its size.
DiskSize disk_size(uint8_t drive);

// Sectors one span may hold on `drive`, within `buffer_bytes`; at least 1.
uint32_t span_sectors(uint8_t drive, uint32_t sector_bytes, uint32_t buffer_bytes);

// `count` sectors at `lba` into `data` (4 KiB aligned, count × sector_bytes
// long) in one request; when that fails, each sector on its own. A sector
// that cannot be read is left as zeros in `data` and added to `unreadable`.
// The sectors that could not be read.
uint32_t read_range(uint8_t drive, uint64_t lba, uint32_t count, uint32_t sector_bytes, uint8_t* data,
                    SectorRanges& unreadable);

// read_range in two halves, so that the caller works while the span is
// read: the start (at most one span in flight), then its end, which reads
// sector by sector what the span could not. A span that did not start is
// read whole at its end.
void start_range_read(uint8_t drive, uint64_t lba, uint32_t count, uint8_t* data);
uint32_t finish_range_read(uint8_t drive, uint64_t lba, uint32_t count, uint32_t sector_bytes, uint8_t* data,
                           SectorRanges& unreadable);

// The progress line for a terminal: "\r  37%  812.4 MB/s  0:00:12 left ",
// from the sectors done and in all and the milliseconds taken.
std::string progress_text(uint64_t done, uint64_t total, uint32_t sector_bytes, uint64_t elapsed_ms);
