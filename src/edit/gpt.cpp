/*
 * Decodes a GUID partition table from bytes the caller has read. The header comes first, since it
 * gives the place, count and size of the entries and the CRC they must match. gpt_entries_bytes
 * turns count and size into a length, or refuses them, and gpt_entries_crc_ok relies on it;
 * decode_gpt_entry then takes one slot at a time. Types are named by looking up their printed form
 * in a table.
 */
#include "edit/gpt.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "edit/crc32.h"
#include "platform/cp437.h"
#include "platform/le.h"

namespace {

constexpr uint32_t header_crc_offset = 16;
constexpr uint32_t header_min_bytes = 92;
// Bounds the array that a damaged header can ask for; the usual 128 entries of 128 bytes take just
// 16 KiB.
constexpr uint64_t entries_max_bytes = 4u << 20;

Guid guid_at(const uint8_t* p)
{
    Guid g;
    std::memcpy(g.bytes, p, 16);
    return g;
}

struct GptTypeName {
    const char* text;       // as guid_text writes it
    const char* name;
};

constexpr auto basic_data = "Datos básicos de Microsoft"_cp;
constexpr auto reserved = "Reservada de Microsoft"_cp;
constexpr auto recovery = "Recuperación de Windows"_cp;
constexpr auto unknown = "Desconocido"_cp;
constexpr auto unused = "Sin uso"_cp;

// The lookup compares text exactly, so a row with small hex letters would never match.
constexpr GptTypeName type_names[] = {
    {"00000000-0000-0000-0000-000000000000", unused},
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "Sistema EFI"},
    {"21686148-6449-6E6F-744E-656564454649", "Arranque BIOS"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", reserved},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", basic_data},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", recovery},
    {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", "LDM metadatos"},
    {"AF9B60A0-1431-4F62-BC68-3311714A69AD", "LDM datos"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux datos"},
    {"4F68BCE3-E8CD-4DB1-96E7-FBCAF984B709", "Linux raíz (x86-64)"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"933AC7E1-2EB4-4F13-B844-0E14E2AEF915", "Linux /home"},
    {"BC13C2FF-59E6-4262-A352-B275FD6F7172", "Linux /boot"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Apple HFS+"},
    {"7C3457EF-0000-11AA-AA11-00306543ECAC", "Apple APFS"},
    {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD datos"},
};

}

GptHeader decode_gpt_header(std::span<const uint8_t> sector)
{
    GptHeader h{};
    if (sector.size() < 512) return h;
    const uint8_t* p = sector.data();
    h.signature_ok = std::memcmp(p, "EFI PART", 8) == 0;
    h.revision = get32(p + 8);
    h.header_size = get32(p + 12);
    h.header_crc = get32(p + header_crc_offset);
    h.my_lba = get64(p + 24);
    h.alternate_lba = get64(p + 32);
    h.first_usable = get64(p + 40);
    h.last_usable = get64(p + 48);
    h.disk_guid = guid_at(p + 56);
    h.entries_lba = get64(p + 72);
    h.entry_count = get32(p + 80);
    h.entry_size = get32(p + 84);
    h.entries_crc = get32(p + 88);
    // The size comes from the disk and must be checked before the copy, which would otherwise run
    // past the sector.
    if (h.header_size >= header_min_bytes && h.header_size <= sector.size()) {
        std::vector<uint8_t> copy(p, p + h.header_size);
        put32(copy.data() + header_crc_offset, 0);
        h.header_crc_ok = crc32(copy) == h.header_crc;
    }
    return h;
}

uint64_t gpt_entries_bytes(const GptHeader& h)
{
    if (h.entry_size < gpt_entry_min_bytes || h.entry_size % 8 != 0) return 0;
    // Widened before the product: in 32 bits a huge count could wrap and pass the limit.
    uint64_t bytes = uint64_t(h.entry_count) * h.entry_size;
    return bytes <= entries_max_bytes ? bytes : 0;
}

bool gpt_entries_crc_ok(const GptHeader& h, std::span<const uint8_t> entries)
{
    uint64_t bytes = gpt_entries_bytes(h);
    // 0 stands for a refused size and also for a count of 0, so an empty array never counts as
    // correct.
    if (bytes == 0 || entries.size() < bytes) return false;
    // Leaves out bytes after the last entry, such as the rest of its sector.
    return crc32(entries.first(size_t(bytes))) == h.entries_crc;
}

GptEntry decode_gpt_entry(std::span<const uint8_t> bytes)
{
    GptEntry e{};
    if (bytes.size() < gpt_entry_min_bytes) return e;
    const uint8_t* p = bytes.data();
    e.type = guid_at(p);
    e.unique = guid_at(p + 16);
    e.first_lba = get64(p + 32);
    e.last_lba = get64(p + 40);
    e.attributes = get64(p + 48);
    // 36 UTF-16 code units; a pair of surrogates has no CP437 form anyway.
    for (int i = 0; i < 36; ++i) {
        // The last unit lies at bytes 126 and 127, just inside the minimum entry. A name using all
        // 36 has no zero at its end.
        char16_t u = get16(p + 56 + 2 * i);
        if (u == 0) break;
        e.name += char(u >= 0xD800 && u <= 0xDFFF ? '?' : unicode_to_cp437(u));
    }
    return e;
}

// The type alone decides; a name or sectors left in the slot don't make it used.
bool is_unused(const GptEntry& e)
{
    for (uint8_t b : e.type.bytes)
        if (b != 0) return false;
    return true;
}

std::string guid_text(const Guid& g)
{
    const uint8_t* b = g.bytes;
    char text[40];
    // The first three fields are read little-endian and the other bytes in stored order: 28 73 2A
    // C1 prints as C12A7328.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(get32(b)),
                  unsigned(get16(b + 4)), unsigned(get16(b + 6)), b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15]);
    return text;
}

const char* gpt_type_name(const Guid& type)
{
    std::string text = guid_text(type);
    for (const GptTypeName& n : type_names)
        if (text == n.text) return n.name;
    return unknown;
}
