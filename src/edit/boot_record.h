// A volume's boot sector: a FAT12/16/32 BIOS parameter block with its
// fields named, or exFAT and NTFS told by their signatures.
#pragma once
#include <cstdint>
#include <span>
#include <string>

enum class VolumeKind { none, fat12, fat16, fat32, exfat, ntfs };

struct BootRecord {
    VolumeKind kind;
    bool signature_ok;                  // 55h AAh at 510
    std::string oem;                    // bytes 3-10
    uint16_t bytes_per_sector;          // 11
    uint8_t sectors_per_cluster;        // 13
    uint16_t reserved_sectors;          // 14
    uint8_t fat_count;                  // 16
    uint16_t root_entries;              // 17; 0 on FAT32
    uint32_t total_sectors;             // 19 (16 bits), or 32 when that is 0
    uint8_t media;                      // 21
    uint32_t fat_sectors;               // 22 (16 bits), or 36 on FAT32
    uint16_t sectors_per_track;         // 24
    uint16_t heads;                     // 26
    uint32_t hidden_sectors;            // 28
    uint32_t root_cluster;              // FAT32 44
    uint16_t fsinfo_sector;             // FAT32 48
    uint16_t backup_boot_sector;        // FAT32 50
    uint8_t drive_number;               // 36, FAT32 64
    bool extended_signature;            // 29h at 38, FAT32 66
    uint32_t volume_id;                 // 39, FAT32 67
    std::string volume_label;           // 43, FAT32 71: 11 bytes
    std::string fs_type;                // 54, FAT32 82: 8 bytes, as written
    uint32_t clusters;                  // of the data area: what decides the FAT type
    uint64_t ntfs_total_sectors;        // NTFS 40
    uint64_t exfat_total_sectors;       // exFAT 72
};

// The FAT type follows from the count of clusters, not from the fs_type
// text, which is only a label.
BootRecord decode_boot_record(std::span<const uint8_t> sector);
bool is_fat(VolumeKind k);
// "FAT12", "FAT16", "FAT32", "exFAT", "NTFS", or "" for none.
const char* volume_kind_name(VolumeKind k);

// Where the areas of a FAT volume lie, in sectors from its boot sector.
struct FatLayout {
    uint32_t first_fat;
    uint32_t fat_sectors;               // one copy
    uint32_t root_first;                // FAT12/16: the fixed root directory
    uint32_t root_sectors;              // 0 on FAT32
    uint32_t data_first;                // cluster 2
    uint32_t sectors_per_cluster;
    uint32_t clusters;
};
FatLayout fat_layout(const BootRecord& b);
