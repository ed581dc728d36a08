// The master boot record's partition table and the chain of extended boot
// records behind an extended partition.
#pragma once
#include <cstdint>
#include <span>

struct ChsAddress {
    uint16_t cylinder;      // 0 to 1023
    uint8_t head;
    uint8_t sector;         // 1 to 63; 0 is no address
};

// One 16-byte entry at offset 446 + 16 n.
struct MbrEntry {
    uint8_t boot_flag;      // 80h active, 00h not; anything else is damage
    uint8_t type;
    ChsAddress first_chs, last_chs;
    uint32_t first_lba;     // relative to the table's own base
    uint32_t sectors;
};

struct MbrTable {
    MbrEntry entries[4];
    bool signature_ok;      // 55h AAh at 510
};

constexpr uint32_t mbr_table_offset = 446;

// The table of a 512-byte (or longer) sector; a shorter one gives an empty
// table without its signature.
MbrTable decode_mbr(std::span<const uint8_t> sector);

bool is_empty(const MbrEntry& e);
bool is_extended_type(uint8_t type);
// The one partition of type EEh covering the disk: a GPT lies behind it.
bool is_protective(const MbrTable& t);

// The name of a partition type ("FAT16", "Linux", ...); "Desconocido" for
// a type without one. Code page 437.
const char* partition_type_name(uint8_t type);

// A partition as found on the disk: absolute first sector, its number as
// Linux counts them (1 to 4 primary, 5 on logical), and the sector of the
// table that holds it.
struct FoundPartition {
    MbrEntry entry;
    uint64_t first;         // absolute LBA
    uint64_t table_lba;
    int number;
};

// How the walk of an extended chain goes on from an extended boot record
// at `ebr_lba` inside the extended partition starting at `extended_base`:
// the logical partition it holds (number left 0 when none) and the next
// record's LBA (0 at the end of the chain). Links that point backwards or
// outside the extended partition end the chain, so a loop cannot.
struct EbrStep {
    bool has_logical;
    FoundPartition logical;
    uint64_t next_ebr;
};
EbrStep ebr_step(const MbrTable& ebr, uint64_t ebr_lba, uint64_t extended_base, uint64_t extended_sectors);
