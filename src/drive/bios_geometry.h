// The BIOS's own view of a fixed disk, int 13h 08h: its highest cylinder,
// head and sector, and how many fixed disks it counts.
#pragma once
#include <cstdint>

#include "platform/memory.h"

struct BiosGeometry {
    uint8_t status;                 // AH as answered
    uint32_t cylinders;             // highest cylinder + 1
    uint16_t heads;                 // highest head + 1
    uint16_t sectors_per_track;
    uint8_t drive_count;            // DL: the fixed disks the BIOS counts
};

// One 08h request for the drive, ES:DI loaded with es_di. The start-up
// count, the probe and the panel pass the transfer buffer there; the
// report passes nothing (0:0). The answer is decoded whatever the status.
BiosGeometry bios_geometry(uint8_t drive, FarPtr es_di);

// The BIOS's count of fixed disks (08h of drive 80h), at most 8. A query
// that fails says nothing about the disks, so none is counted rather than
// some that may not exist.
int16_t fixed_disk_count();
