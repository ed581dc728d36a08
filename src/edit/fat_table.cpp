/*
 * Turns one sector of a file allocation table into cluster entries, each with its value sorted
 * into a kind. The sector's index gives its byte offset in the table, and that offset the number
 * of its first entry. The bytes come from the caller; nothing is read here.
 */
#include "edit/fat_table.h"

#include "platform/le.h"

FatEntryKind fat_entry_kind(VolumeKind kind, uint32_t cluster, uint32_t value)
{
    if (cluster < 2) return FatEntryKind::reserved;
    uint32_t bad = kind == VolumeKind::fat12 ? 0xFF7 : kind == VolumeKind::fat16 ? 0xFFF7 : 0x0FFFFFF7;
    if (value == 0) return FatEntryKind::free;
    if (value == bad) return FatEntryKind::bad;
    // Bad itself is already gone, so what lies above it ends a chain: FFF8h to FFFFh on FAT16.
    if (value > bad) return FatEntryKind::end;
    // 1 and the values just below "bad" are reserved: no cluster has them.
    if (value == 1 || value > bad - 8) return FatEntryKind::reserved;
    return FatEntryKind::next;
}

std::vector<FatEntry> decode_fat_sector(VolumeKind kind, uint32_t index, std::span<const uint8_t> sector,
                                        std::span<const uint8_t> next)
{
    std::vector<FatEntry> out;
    uint64_t size = sector.size();
    if (size == 0) return out;
    uint64_t base = uint64_t(index) * size;     // byte offset of the sector in the table
    auto byte_at = [&](uint64_t offset, bool& there) -> uint8_t {
        uint64_t in = offset - base;
        if (in < size) return sector[size_t(in)];
        if (in - size < next.size()) return next[size_t(in - size)];
        there = false;
        return 0;
    };
    // The division rounds up to skip an entry begun in the sector before: with 512-byte sectors,
    // index 1 starts at entry 342 (byte 513), since 341 begins at byte 511.
    if (kind == VolumeKind::fat12) {
        // Entry n starts at byte n * 3 / 2.
        for (uint64_t n = (base * 2 + 2) / 3; n * 3 / 2 < base + size; ++n) {
            bool there = true;
            uint64_t at = n * 3 / 2;
            uint16_t pair = uint16_t(byte_at(at, there) | byte_at(at + 1, there) << 8);
            if (!there) break;
            // Two entries share three bytes: an even one is the low 12 bits of its pair, an odd
            // one the high 12.
            uint32_t v = n % 2 ? pair >> 4 : pair & 0xFFF;
            out.push_back({uint32_t(n), v, fat_entry_kind(kind, uint32_t(n), v)});
        }
    } else if (kind == VolumeKind::fat16 || kind == VolumeKind::fat32) {
        uint32_t width = kind == VolumeKind::fat16 ? 2 : 4;
        for (uint64_t at = 0; at + width <= size; at += width) {
            uint32_t n = uint32_t((base + at) / width);
            uint32_t v = width == 2 ? get16(&sector[size_t(at)]) : get32(&sector[size_t(at)]) & 0x0FFFFFFF;
            out.push_back({n, v, fat_entry_kind(kind, n, v)});
        }
    }
    return out;
}
