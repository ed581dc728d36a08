// The FAT volume a sector lies in: the partition around it whose first
// sector is a FAT boot record, or the whole disk when its sector 0 is one.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/boot_record.h"
#include "edit/stop_key.h"

struct FatVolume {
    bool found;
    uint64_t base;          // LBA of its boot sector
    BootRecord boot;
    FatLayout layout;
};

FatVolume fat_volume_at(uint64_t lba);
// The sectors of its root directory: the fixed area of FAT12/16, or the
// chain of the root cluster on FAT32 (followed for at most `max_sectors`,
// each FAT sector a step of `reading`).
struct SectorRun {
    uint64_t first;
    uint32_t count;
};
std::vector<SectorRun> root_directory_runs(const FatVolume& v, uint32_t max_sectors, LongRead& reading);
