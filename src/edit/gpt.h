// The GUID partition table behind a protective MBR: its header (LBA 1),
// with both CRCs checked, and its entries.
#pragma once
#include <cstdint>
#include <span>
#include <string>

struct Guid {
    uint8_t bytes[16];      // as stored: the first three fields little-endian
};

struct GptHeader {
    bool signature_ok;      // "EFI PART"
    uint32_t revision;
    uint32_t header_size;
    uint32_t header_crc;    // as stored
    bool header_crc_ok;     // over header_size bytes, with the field taken as 0
    uint64_t my_lba, alternate_lba;
    uint64_t first_usable, last_usable;
    Guid disk_guid;
    uint64_t entries_lba;
    uint32_t entry_count;
    uint32_t entry_size;
    uint32_t entries_crc;   // as stored; checked by gpt_entries_crc_ok
};

// A header size outside 92 to the sector's length is damage: its CRC then
// counts as wrong.
GptHeader decode_gpt_header(std::span<const uint8_t> sector);
// Bytes the entry array takes, as the header gives it; 0 for entry sizes
// below 128 or not a multiple of 8, or an array over 4 MiB.
uint64_t gpt_entries_bytes(const GptHeader& h);
// The array read from entries_lba on, at least gpt_entries_bytes long.
bool gpt_entries_crc_ok(const GptHeader& h, std::span<const uint8_t> entries);

struct GptEntry {
    Guid type;
    Guid unique;
    uint64_t first_lba, last_lba;
    uint64_t attributes;
    std::string name;       // UTF-16 name turned into code page 437
};

constexpr size_t gpt_entry_min_bytes = 128;
// One entry of at least 128 bytes.
GptEntry decode_gpt_entry(std::span<const uint8_t> bytes);
bool is_unused(const GptEntry& e);

// "C12A7328-F81F-11D2-BA4B-00A0C93EC93B".
std::string guid_text(const Guid& g);
// The partition type a GUID names ("Sistema EFI", "Datos básicos de Microsoft",
// ...), or "Desconocido". Code page 437.
const char* gpt_type_name(const Guid& type);
