// What the BIOS disk services exchange with a program: the EDD parameter
// block, the disk address packet and the cylinder/head/sector registers.
// The logic fills them and the machines read them, so both name them here.
#pragma once
#include <cstdint>

#include "platform/registers.h"

// EDD drive parameters, int 13h 48h; little-endian, offsets in bytes.
constexpr int edd_buffer_size = 0;      // 16-bit, bytes 0-1: 30 before each query
constexpr int edd_info_flags = 2;       // 16-bit, bytes 2-3: bit 2 removable
constexpr int edd_cylinders = 4;        // 32-bit, bytes 4-7
constexpr int edd_heads = 8;            // 32-bit, bytes 8-11
constexpr int edd_sectors = 12;         // 32-bit, bytes 12-15: per track
constexpr int edd_total = 16;           // 64-bit, bytes 16-23
constexpr int edd_bytes_per_sector = 24;// 16-bit, bytes 24-25
constexpr int edd_dpte = 26;            // 32-bit, bytes 26-29: device parameter table extension
constexpr int edd_block_bytes = 30;
// The block of the first extensions ends before the table extension pointer.
constexpr int edd_short_block_bytes = edd_dpte;

constexpr uint16_t edd_flag_removable = 0x0004;
constexpr uint32_t edd_no_dpte = 0xFFFFFFFF;

static_assert(edd_info_flags == edd_buffer_size + 2 && edd_cylinders == edd_info_flags + 2);
static_assert(edd_heads == edd_cylinders + 4 && edd_sectors == edd_heads + 4 && edd_total == edd_sectors + 4);
static_assert(edd_bytes_per_sector == edd_total + 8 && edd_dpte == edd_bytes_per_sector + 2);
static_assert(edd_block_bytes == edd_dpte + 4 && edd_block_bytes == 0x1E);

// Disk address packet of the extended requests, int 13h 42h-44h.
constexpr int dap_size = 0;             // 8-bit, byte 0: 16
constexpr int dap_reserved = 1;         // 8-bit, byte 1: 0
constexpr int dap_count = 2;            // 8-bit, byte 2: blocks to move
constexpr int dap_reserved_2 = 3;       // 8-bit, byte 3: 0
constexpr int dap_buffer = 4;           // 32-bit, bytes 4-7: offset, then segment
constexpr int dap_lba = 8;              // 64-bit, bytes 8-15
constexpr int dap_bytes = 16;

static_assert(dap_reserved == dap_size + 1 && dap_count == dap_reserved + 1 && dap_reserved_2 == dap_count + 1);
static_assert(dap_buffer == dap_reserved_2 + 1 && dap_lba == dap_buffer + 4 && dap_bytes == dap_lba + 8);

// A cylinder, head and sector as the CHS requests and 08h carry them:
// CH cylinder bits 0-7, CL bits 6-7 cylinder bits 8-9, CL bits 0-5 sector,
// DH head.
struct Chs {
    uint32_t cylinder;              // whole: a position past cylinder 65,535 is still named truly
    uint16_t head, sector;
};

inline Chs chs_of(const Registers& r)
{
    return Chs{uint32_t(hi(r.cx) | (lo(r.cx) & 0xC0) << 2), hi(r.dx), uint16_t(lo(r.cx) & 0x3F)};
}

// Loads CX and DH; cylinder bits above 9 and sector bits above 5 have no room.
inline void set_chs(Registers& r, Chs at)
{
    r.cx = make_word(uint8_t(at.cylinder), uint8_t((at.sector & 0x3F) | ((at.cylinder >> 2) & 0xC0)));
    set_hi(r.dx, uint8_t(at.head));
}
