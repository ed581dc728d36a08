// Partition tables no tool would write, built by hand: an extended chain
// that links on and on, and a GPT whose thousands of entries all overlap.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/le.h"

// Entry `slot` of the table in `sector`, and the table's signature.
inline void put_entry(uint8_t* sector, int slot, uint8_t type, uint32_t first, uint32_t count)
{
    uint8_t* e = sector + 446 + 16 * slot;
    e[4] = type;
    put32(e + 8, first);
    put32(e + 12, count);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

// An image whose extended partition holds `records` boot records, each
// linking to the next and holding no logical partition.
inline std::vector<uint8_t> endless_chain(uint32_t records)
{
    std::vector<uint8_t> image(size_t(records + 16) * 512, 0);
    put_entry(image.data(), 0, 0x05, 1, records + 8);
    for (uint32_t k = 0; k < records; ++k) put_entry(image.data() + size_t(1 + k) * 512, 1, 0x05, k + 1, 1);
    return image;
}

// An image of `sectors` (more than 8,300) with a protective MBR and a GPT
// of 32,768 entries, every one of them around sectors 8,300 to the last.
inline std::vector<uint8_t> crowded_gpt(uint64_t sectors)
{
    std::vector<uint8_t> image(sectors * 512, 0);
    put_entry(image.data(), 0, 0xEE, 1, uint32_t(sectors - 1));
    uint8_t* h = image.data() + 512;
    std::memcpy(h, "EFI PART", 8);
    put32(h + 12, 92);
    put64(h + 72, 2);
    put32(h + 80, 32768);
    put32(h + 84, 128);
    for (uint32_t i = 0; i < 32768; ++i) {
        uint8_t* e = image.data() + 2 * 512 + size_t(i) * 128;
        e[0] = 0xA2;    // a type in use
        put64(e + 32, 8200 + i % 100);
        put64(e + 40, sectors - 1);
    }
    return image;
}
