// One physical disk: BIOS number, CHS geometry, the EDD parameter block,
// the disk address packet and the ATA identification block.
#pragma once
#include <cstdint>

#include "platform/memory.h"

struct DriveRecord {
    uint16_t bios_drive;            // 80h + index
    uint8_t edd_params[30];         // int 13h 48h result block, layout below
    uint8_t dap[16];                // disk address packet of 42h-44h
    uint16_t identify[256];         // ATA IDENTIFY DEVICE words, or all zero
    int16_t access_mode;            // 1 extended, 0 CHS, -1 extended query failed
    uint64_t cylinders;             // whole cylinders of the total, however many
    int16_t heads;                  // maximum head number + 1
    int16_t sectors_per_track;
    int16_t sector_factor;          // sector size in 512-byte units
    uint8_t count_in_native_sectors;
};

// edd_params offsets
constexpr int edd_buffer_size = 0;      // 16-bit, 30 before each query
constexpr int edd_info_flags = 2;       // 16-bit; bit 2 removable
constexpr int edd_cylinders = 4;        // 32-bit
constexpr int edd_heads = 8;            // 32-bit
constexpr int edd_sectors = 12;         // 32-bit, per track
constexpr int edd_total = 16;           // 64-bit
constexpr int edd_bytes_per_sector = 24;// 16-bit
constexpr int edd_dpte = 26;            // 32-bit

// dap offsets
constexpr int dap_size = 0;             // 8-bit, 16
constexpr int dap_count = 2;            // 8-bit
constexpr int dap_buffer = 4;           // 32-bit offset:segment
constexpr int dap_lba = 8;              // 64-bit

constexpr uint16_t edd_flag_removable = 0x0004;

uint64_t record_total_sectors(const DriveRecord& r);
uint16_t record_info_flags(const DriveRecord& r);

// Fills the record for BIOS drive 80h + index.
void probe_drive(DriveRecord& r, int index);

struct Chs {
    uint16_t cylinder, head, sector;
};
// Linear sector to cylinder, head and sector (sectors from 1). A geometry
// with no heads or no sectors gives (0, 0, 0): no such address exists.
Chs lba_to_chs(uint64_t lba, int16_t heads, int16_t sectors_per_track);

void dap_set_count(DriveRecord& r, uint8_t count);
void dap_set_lba(DriveRecord& r, uint64_t lba);
void dap_set_buffer(DriveRecord& r, FarPtr address);

uint32_t min_u32(uint32_t a, uint32_t b);
uint32_t max_u32(uint32_t a, uint32_t b);
