/*
 * Decodes the partition table of a boot record and follows extended partitions one record at a
 * time. Extended boot records have the same layout as the MBR, so decode_mbr serves both, and
 * ebr_step takes its result. The caller reads the sectors and repeats the step until next_ebr is
 * 0.
 */
#include "edit/partition_table.h"

#include "platform/cp437.h"
#include "platform/le.h"

namespace {

// The sector byte lends its top two bits to the cylinder: FEh FFh FFh is head 254, sector 63,
// cylinder 1023.
ChsAddress decode_chs(const uint8_t* p)
{
    return ChsAddress{uint16_t((p[1] & 0xC0) << 2 | p[2]), p[0], uint8_t(p[1] & 0x3F)};
}

struct TypeName {
    uint8_t type;
    const char* name;
};

constexpr auto unknown_name = "Desconocido"_cp;
constexpr auto extended_lba_name = "Extendida (LBA)"_cp;
constexpr auto extended_name = "Extendida"_cp;
constexpr auto empty_name = "Vacía"_cp;
constexpr auto hidden_name = "NTFS/exFAT oculta"_cp;

constexpr TypeName type_names[] = {
    {0x00, empty_name},
    {0x01, "FAT12"},
    {0x04, "FAT16 <32M"},
    {0x05, extended_name},
    {0x06, "FAT16"},
    {0x07, "NTFS/exFAT/HPFS"},
    {0x0B, "FAT32"},
    {0x0C, "FAT32 (LBA)"},
    {0x0E, "FAT16 (LBA)"},
    {0x0F, extended_lba_name},
    {0x11, "FAT12 oculta"},
    {0x14, "FAT16 <32M oculta"},
    {0x16, "FAT16 oculta"},
    {0x17, hidden_name},
    {0x1B, "FAT32 oculta"},
    {0x1C, "FAT32 (LBA) oculta"},
    {0x1E, "FAT16 (LBA) oculta"},
    {0x27, "Recuperación Windows"},
    {0x39, "Plan 9"},
    {0x42, "Windows dinámico"},
    {0x82, "Linux swap"},
    {0x83, "Linux"},
    {0x85, "Linux extendida"},
    {0x8E, "Linux LVM"},
    {0xA5, "FreeBSD"},
    {0xA6, "OpenBSD"},
    {0xA8, "Darwin UFS"},
    {0xA9, "NetBSD"},
    {0xAF, "HFS/HFS+"},
    {0xBE, "Solaris boot"},
    {0xBF, "Solaris"},
    {0xEE, "GPT protectora"},
    {0xEF, "Sistema EFI"},
    {0xFD, "Linux RAID"},
};

}

MbrTable decode_mbr(std::span<const uint8_t> sector)
{
    MbrTable t{};
    if (sector.size() < 512) return t;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = sector.data() + mbr_table_offset + 16 * i;
        t.entries[i] = MbrEntry{p[0], p[4], decode_chs(p + 1), decode_chs(p + 5), get32(p + 8), get32(p + 12)};
    }
    // The entries are filled in even without the signature, so callers have to test this flag
    // themselves.
    t.signature_ok = sector[510] == 0x55 && sector[511] == 0xAA;
    return t;
}

// Boot flag and CHS fields don't count; type 0 with a start or a length is not empty.
bool is_empty(const MbrEntry& e) { return e.type == 0 && e.first_lba == 0 && e.sectors == 0; }

bool is_extended_type(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Any of the four slots will do, and neither its length nor the other slots are looked at.
bool is_protective(const MbrTable& t)
{
    if (!t.signature_ok) return false;
    for (const MbrEntry& e : t.entries)
        if (e.type == 0xEE && e.first_lba == 1) return true;
    return false;
}

const char* partition_type_name(uint8_t type)
{
    for (const TypeName& n : type_names)
        if (n.type == type) return n.name;
    return unknown_name;
}

// With an extended partition of 40000 sectors at 10000 and a record at 20000, a logical start of
// 2048 means sector 22048, and a link of 20000 leads to the record at 30000. A link of 5000 gives
// 15000, behind the current record, and ends the chain.
EbrStep ebr_step(const MbrTable& ebr, uint64_t ebr_lba, uint64_t extended_base, uint64_t extended_sectors)
{
    EbrStep step{};
    if (!ebr.signature_ok) return step;
    uint64_t extended_end = extended_base + extended_sectors;
    // The first entry is the logical partition, relative to its own record;
    // the second links to the next record, relative to the extended partition.
    const MbrEntry& logical = ebr.entries[0];
    if (!is_empty(logical) && logical.type != 0 && !is_extended_type(logical.type)) {
        step.has_logical = true;
        // The number stays 0 because a single record can't tell its place in the chain.
        step.logical = FoundPartition{logical, ebr_lba + logical.first_lba, ebr_lba, 0};
    }
    const MbrEntry& link = ebr.entries[1];
    if (is_extended_type(link.type) && link.first_lba != 0) {
        uint64_t next = extended_base + link.first_lba;
        if (next > ebr_lba && next < extended_end) step.next_ebr = next;
    }
    return step;
}
