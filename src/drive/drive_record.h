// One physical disk: BIOS number, CHS geometry, the EDD parameter block,
// the disk address packet and the ATA identification block.
#pragma once
#include <cstdint>

#include "platform/bios_blocks.h"
#include "platform/memory.h"

struct DriveRecord {
    uint16_t bios_drive;            // 80h + index
    uint8_t edd_params[edd_block_bytes];    // int 13h 48h result block
    uint8_t dap[dap_bytes];         // disk address packet of 42h-44h
    uint16_t identify[256];         // ATA IDENTIFY DEVICE words, or all zero
    int16_t access_mode;            // 1 extended, 0 CHS, -1 extended query failed
    uint64_t cylinders;             // whole cylinders of the total, however many
    int16_t heads;                  // maximum head number + 1
    int16_t sectors_per_track;
    int16_t sector_factor;          // sector size in 512-byte units
    uint8_t count_in_native_sectors;
};

uint64_t record_total_sectors(const DriveRecord& r);
uint16_t record_info_flags(const DriveRecord& r);

// Fills the record for BIOS drive 80h + index.
void probe_drive(DriveRecord& r, int index);

// Linear sector to cylinder, head and sector (sectors from 1). A geometry
// with no heads or no sectors gives (0, 0, 0): no such address exists.
Chs lba_to_chs(uint64_t lba, int16_t heads, int16_t sectors_per_track);

void dap_set_count(DriveRecord& r, uint8_t count);
void dap_set_lba(DriveRecord& r, uint64_t lba);
void dap_set_buffer(DriveRecord& r, FarPtr address);

