// FAT directory sectors: 32-byte entries, long names joined to their short
// entry, deleted entries kept and marked.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr uint8_t attr_read_only = 0x01, attr_hidden = 0x02, attr_system = 0x04, attr_volume = 0x08,
                  attr_directory = 0x10, attr_archive = 0x20, attr_long_name = 0x0F;

struct DirEntry {
    uint32_t index;         // of the 32-byte slot, from the start of the bytes given
    std::string name;       // 8 characters, blanks kept; E5h restored where 05h stood
    std::string extension;  // 3
    uint8_t attributes;
    uint16_t time, date;    // of the last write, DOS words
    uint32_t first_cluster; // high word at 20 (FAT32), low at 26
    uint32_t size;
    bool deleted;           // E5h first byte: the first character is lost
    std::string long_name;  // joined long name, code page 437; empty when none fits
};

struct DirListing {
    std::vector<DirEntry> entries;
    bool ended;             // a 00h entry ends the directory
};

// Every short entry up to a 00h entry. Long name pieces are joined when
// their sequence and checksum match the short entry they precede; pieces
// cut off by the start of the bytes given are left out.
DirListing decode_directory(std::span<const uint8_t> bytes);
// At least one entry in use, and every slot before the end something a FAT
// driver writes: a short entry of legal characters and attributes, a long
// name piece, a deleted or an empty slot.
bool looks_like_directory(std::span<const uint8_t> bytes);

// The checksum a long name piece carries of its short entry's 11 bytes.
uint8_t short_name_checksum(const uint8_t* name11);
// "NAME.EXT", the blanks dropped; "?AME.EXT" for a deleted one.
std::string short_name_text(const DirEntry& e);
