/*
 * Decodes a boot sector into named fields and works out which file system it describes. exFAT and
 * NTFS are told by their OEM text and return early; the rest is read as a FAT parameter block,
 * checked for usable sizes and typed by its number of clusters. decode_boot_record calls
 * fat_layout to find where the data area begins, and other code can call it on the finished record
 * for the whole layout.
 */
#include "edit/boot_record.h"

#include <cstring>

#include "platform/le.h"

namespace {

std::string text_at(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 12 & 11 is 8.
bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A parameter block a FAT driver would mount: sizes it can use.
bool plausible_bpb(const BootRecord& b)
{
    // Besides judging the block, this keeps zero out of the division by sectors_per_cluster later
    // on.
    return b.bytes_per_sector >= 512 && b.bytes_per_sector <= 4096 && power_of_two(b.bytes_per_sector) &&
           power_of_two(b.sectors_per_cluster) && b.reserved_sectors >= 1 && b.fat_count >= 1 &&
           b.fat_sectors >= 1 && b.total_sectors > 0;
}

}

bool is_fat(VolumeKind k) { return k == VolumeKind::fat12 || k == VolumeKind::fat16 || k == VolumeKind::fat32; }

const char* volume_kind_name(VolumeKind k)
{
    switch (k) {
    case VolumeKind::fat12: return "FAT12";
    case VolumeKind::fat16: return "FAT16";
    case VolumeKind::fat32: return "FAT32";
    case VolumeKind::exfat: return "exFAT";
    case VolumeKind::ntfs: return "NTFS";
    case VolumeKind::none: break;
    }
    return "";
}

BootRecord decode_boot_record(std::span<const uint8_t> sector)
{
    BootRecord b{};
    if (sector.size() < 512) return b;
    const uint8_t* p = sector.data();
    b.signature_ok = p[510] == 0x55 && p[511] == 0xAA;
    b.oem = text_at(p + 3, 8);
    // exFAT keeps zeros where FAT has its parameter block, so the fields below would say nothing.
    if (b.oem == "EXFAT   ") {
        b.kind = VolumeKind::exfat;
        b.exfat_total_sectors = get64(p + 72);
        return b;
    }
    b.bytes_per_sector = get16(p + 11);
    b.sectors_per_cluster = p[13];
    b.reserved_sectors = get16(p + 14);
    b.fat_count = p[16];
    b.root_entries = get16(p + 17);
    b.total_sectors = get16(p + 19) ? get16(p + 19) : get32(p + 32);
    b.media = p[21];
    b.sectors_per_track = get16(p + 24);
    b.heads = get16(p + 26);
    b.hidden_sectors = get32(p + 28);
    if (b.oem == "NTFS    ") {
        b.kind = VolumeKind::ntfs;
        b.ntfs_total_sectors = get64(p + 40);
        return b;
    }
    uint16_t fat16_size = get16(p + 22);
    // FAT32 leaves the 16-bit FAT size at 0 and puts its own fields at 36, which moves the
    // extended block from 36 to 64.
    bool fat32_block = fat16_size == 0;
    b.fat_sectors = fat32_block ? get32(p + 36) : fat16_size;
    const uint8_t* ext = p + (fat32_block ? 64 : 36);
    if (fat32_block) {
        b.root_cluster = get32(p + 44);
        b.fsinfo_sector = get16(p + 48);
        b.backup_boot_sector = get16(p + 50);
    }
    b.drive_number = ext[0];
    b.extended_signature = ext[2] == 0x29;
    if (b.extended_signature) {
        b.volume_id = get32(ext + 3);
        b.volume_label = text_at(ext + 7, 11);
        b.fs_type = text_at(ext + 18, 8);
    }
    // The fields read so far are kept, but the kind stays none.
    if (!plausible_bpb(b)) return b;
    FatLayout l = fat_layout(b);
    // Without this test the unsigned subtraction below would wrap round to a huge cluster count.
    if (l.data_first >= b.total_sectors) return b;
    // A 1.44 MB floppy has 2880 sectors: 1 reserved, 2 FATs of 9 and 14 for the root put the data
    // at 33, which leaves 2847 clusters, so FAT12.
    b.clusters = (b.total_sectors - l.data_first) / b.sectors_per_cluster;
    if (b.clusters < 4085) b.kind = VolumeKind::fat12;
    else if (b.clusters < 65525) b.kind = VolumeKind::fat16;
    else b.kind = VolumeKind::fat32;
    // A FAT32 count of clusters in a FAT12/16 block (or the reverse) has
    // no root directory where it would be looked for.
    if ((b.kind == VolumeKind::fat32) != (b.root_entries == 0)) b.kind = VolumeKind::none;
    return b;
}

FatLayout fat_layout(const BootRecord& b)
{
    FatLayout l{};
    if (b.bytes_per_sector == 0 || b.sectors_per_cluster == 0) return l;
    l.first_fat = b.reserved_sectors;
    l.fat_sectors = b.fat_sectors;
    l.root_first = uint32_t(l.first_fat + uint64_t(b.fat_count) * b.fat_sectors);
    // Entries take 32 bytes and a part-filled sector counts whole: 224 entries need 14 sectors of
    // 512 bytes, 0 entries need none.
    l.root_sectors = (uint32_t(b.root_entries) * 32 + b.bytes_per_sector - 1) / b.bytes_per_sector;
    l.data_first = l.root_first + l.root_sectors;
    l.sectors_per_cluster = b.sectors_per_cluster;
    // Still 0 when decode_boot_record calls this, because it counts the clusters from this layout.
    l.clusters = b.clusters;
    return l;
}
