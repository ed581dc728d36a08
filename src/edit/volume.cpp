/*
 * Finds the FAT volume around a sector by trying the starts of the partitions that contain it,
 * then sector 0 of the disk. From the volume found, it works out which sector runs hold the root
 * directory. Both parts read through the shared editor state, so its record, sector size and
 * partitions must belong to the disk in question.
 */
#include "edit/volume.h"

#include <algorithm>

#include "drive/bios_disk.h"
#include "edit/editor.h"
#include "edit/fat_table.h"
#include "edit/partitions.h"
#include "edit/sector_io.h"

namespace {

// Partitions around one sector whose first sectors are read to find its
// volume: partitions do not overlap, and a hostile table whose thousands
// of entries all do must not cost a read each.
constexpr int max_volume_candidates = 4;

// Leaves v untouched on false, so a failed candidate cannot spoil the next one.
bool fat_boot_at(uint64_t lba, FatVolume& v)
{
    uint8_t sector[max_sector_bytes];
    if (lba >= editor.total_sectors) return false;
    if (read_one_sector(editor.record, lba, editor.sector_bytes, sector) != disk_ok) return false;
    BootRecord b = decode_boot_record({sector, editor.sector_bytes});
    // Sectors of another size than the disk's would put every area elsewhere.
    if (!is_fat(b.kind) || b.bytes_per_sector != editor.sector_bytes) return false;
    v = FatVolume{true, lba, b, fat_layout(b)};
    return true;
}

}

FatVolume fat_volume_at(uint64_t lba)
{
    FatVolume v{};
    std::vector<uint64_t> tried;
    for (const Extent& e : partition_extents(disk_partitions)) {
        // Subtracting after the first test avoids an overflowing first + sectors. With first 2048
        // and 100 sectors, 2147 is inside and 2148 is not.
        if (lba < e.first || lba - e.first >= e.sectors) continue;
        if (std::find(tried.begin(), tried.end(), e.first) != tried.end()) continue;
        if (int(tried.size()) == max_volume_candidates) break;
        tried.push_back(e.first);
        if (fat_boot_at(e.first, v)) return v;
    }
    if (fat_boot_at(0, v) && lba < v.boot.total_sectors) return v;
    // A fresh value, because v may already hold a volume at sector 0 that ends before lba.
    return FatVolume{};
}

std::vector<SectorRun> root_directory_runs(const FatVolume& v, uint32_t max_sectors, LongRead& reading)
{
    std::vector<SectorRun> runs;
    const FatLayout& l = v.layout;
    if (v.boot.kind != VolumeKind::fat32) {
        runs.push_back({v.base + l.root_first, l.root_sectors < max_sectors ? l.root_sectors : max_sectors});
        return runs;
    }
    uint32_t cluster = v.boot.root_cluster;
    uint32_t taken = 0;
    // A FAT32 entry takes 4 bytes: 512-byte sectors hold 128, so cluster 300 is entry 44 of FAT
    // sector 2.
    uint32_t per_sector = editor.sector_bytes / 4;
    uint8_t sector[max_sector_bytes];
    while (cluster >= 2 && cluster < l.clusters + 2 && taken < max_sectors) {
        uint32_t count = l.sectors_per_cluster;
        if (count > max_sectors - taken) count = max_sectors - taken;
        runs.push_back({v.base + l.data_first + uint64_t(cluster - 2) * l.sectors_per_cluster, count});
        taken += count;
        uint64_t fat_sector = v.base + l.first_fat + cluster / per_sector;
        // A stop or a failed read keeps the runs gathered so far, so the result may be only the
        // start of the directory.
        if (!long_read_step(reading) || read_one_sector(editor.record, fat_sector, editor.sector_bytes, sector) != disk_ok) break;
        std::vector<FatEntry> entries =
            decode_fat_sector(VolumeKind::fat32, uint32_t(cluster / per_sector), {sector, editor.sector_bytes}, {});
        FatEntry next = entries[cluster % per_sector];
        if (next.kind != FatEntryKind::next) break;
        cluster = next.value;
    }
    return runs;
}
