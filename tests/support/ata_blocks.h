// IDENTIFY DEVICE and DEVICE CONFIGURATION IDENTIFY blocks laid out as real
// disks answer them, for the capacity tests of both machines.
#pragma once
#include <array>
#include <cstdint>

using AtaBlock = std::array<uint16_t, 256>;

struct IdentifyCapacity {
    uint64_t sectors;           // what the disk reports
    bool lba48;                 // 48-bit addresses: words 100-103 hold the count, 60-61 at most 0FFFFFFFh
    bool hpa;                   // takes READ NATIVE MAX ADDRESS
    bool dco;                   // takes DEVICE CONFIGURATION IDENTIFY
};

// Words 82 and 83 as a SATA disk of the time sets them, with the feature
// bits asked for; the rest of the capacity words as the count gives them.
inline void fill_identify(uint16_t* b, const IdentifyCapacity& c)
{
    for (int w = 0; w < 256; ++w) b[w] = 0;
    b[0] = 0x0040;                              // fixed disk
    b[49] = 0x0F00;                             // LBA and DMA
    uint64_t words60 = c.lba48 && c.sectors > 0x0FFFFFFF ? 0x0FFFFFFF : c.sectors;
    b[60] = uint16_t(words60);
    b[61] = uint16_t(words60 >> 16);
    b[82] = uint16_t(0x706B | (c.hpa ? 0x0400 : 0));
    b[83] = uint16_t(0x4000 | 0x3000 | 0x0001 | (c.lba48 ? 0x0400 : 0) | (c.dco ? 0x0800 : 0));
    if (c.lba48)
        for (int i = 0; i < 4; ++i) b[100 + i] = uint16_t(c.sectors >> (16 * i));
}

// Written into the block it is given: GCC 12 at -O2 drops all but the
// first store when such a block is built in a local std::array returned
// by value and then copied into the simulated PC.
inline AtaBlock identify_block(const IdentifyCapacity& c)
{
    AtaBlock block;
    fill_identify(block.data(), c);
    return block;
}

// A DEVICE CONFIGURATION IDENTIFY block whose highest LBA is max_lba, with
// its integrity word.
inline void fill_overlay(uint16_t* b, uint64_t max_lba)
{
    for (int w = 0; w < 256; ++w) b[w] = 0;
    b[0] = 0x0002;                              // revision
    b[1] = 0x0007;                              // multiword DMA modes
    b[2] = 0x007F;                              // Ultra DMA modes
    for (int i = 0; i < 4; ++i) b[3 + i] = uint16_t(max_lba >> (16 * i));
    b[7] = 0x01DF;                              // command sets the overlay allows
    uint8_t sum = 0xA5;
    for (int w = 0; w < 255; ++w) sum = uint8_t(sum + (b[w] & 0xFF) + (b[w] >> 8));
    b[255] = uint16_t(uint8_t(-sum) << 8 | 0xA5);
}

inline AtaBlock overlay_block(uint64_t max_lba)
{
    AtaBlock block;
    fill_overlay(block.data(), max_lba);
    return block;
}
