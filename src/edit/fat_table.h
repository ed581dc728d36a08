// One sector of a file allocation table as cluster entries.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "edit/boot_record.h"

enum class FatEntryKind { free, next, bad, end, reserved };

struct FatEntry {
    uint32_t cluster;
    uint32_t value;         // FAT32: the low 28 bits
    FatEntryKind kind;
};

// The entries that begin in sector `index` of the table (0 its first),
// whose bytes are `sector`; a FAT12 entry that runs into the following
// sector takes its last byte from `next` (left out when `next` is empty).
std::vector<FatEntry> decode_fat_sector(VolumeKind kind, uint32_t index, std::span<const uint8_t> sector,
                                        std::span<const uint8_t> next);
FatEntryKind fat_entry_kind(VolumeKind kind, uint32_t cluster, uint32_t value);
