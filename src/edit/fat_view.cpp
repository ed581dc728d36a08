// F7: a sector of a file allocation table as its cluster entries.
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "drive/bios_disk.h"
#include "edit/editor.h"
#include "edit/actions.h"
#include "edit/view_cells.h"
#include "edit/fat_table.h"
#include "edit/sector_io.h"
#include "edit/fat_view.h"
#include "edit/volume.h"
#include "platform/cp437.h"

namespace {

constexpr auto no_fat = "El sector no está en un volumen FAT."_cp;
constexpr auto outside = "El sector no pertenece a la FAT de su volumen."_cp;
// Fifteen rows from row 6 on end at row 20.
constexpr int first_row = 6;
constexpr int rows = 15;
constexpr int per_row = 4;

// index and copy count only when in_fat is set; volume.found can be true without it.
struct FatPlace {
    bool in_fat;
    FatVolume volume;
    uint32_t index;         // of the sector in its copy of the table
    int copy;               // 1 the first
};

// The copies of the table follow one another, so the offset from the first one divided by
// fat_sectors gives the copy and the remainder the index: with 9 sectors a copy, offset 10 is
// index 1 of copy 2.
FatPlace place_of(uint64_t lba)
{
    FatPlace p{};
    p.volume = fat_volume_at(lba);
    if (!p.volume.found || p.volume.layout.fat_sectors == 0) return p;
    uint64_t first = p.volume.base + p.volume.layout.first_fat;
    uint64_t all = uint64_t(p.volume.boot.fat_count) * p.volume.layout.fat_sectors;
    // The first test guards the second: lba - first is unsigned and would wrap for a sector before
    // the table.
    if (lba >= first && lba - first < all) {
        p.in_fat = true;
        p.index = uint32_t((lba - first) % p.volume.layout.fat_sectors);
        p.copy = int((lba - first) / p.volume.layout.fat_sectors) + 1;
    }
    return p;
}

// Decodes editor.sector, so unwritten changes show in the entries, while the bytes of the
// following sector come from the disk.
std::vector<FatEntry> shown_entries(const FatPlace& p)
{
    uint8_t next[max_sector_bytes];
    // Stays empty on the last sector of a copy or when the read fails, and the entry cut by the
    // sector's end is then missing from the list.
    std::span<const uint8_t> following;
    // A FAT12 entry may run into the next sector of the same copy.
    if (p.volume.boot.kind == VolumeKind::fat12 && p.index + 1 < p.volume.layout.fat_sectors &&
        read_one_sector(editor.record, editor.lba + 1, editor.sector_bytes, next) == disk_ok)
        following = {next, editor.sector_bytes};
    return decode_fat_sector(p.volume.boot.kind, p.index, {editor.sector, editor.sector_bytes}, following);
}

std::string value_text(const FatEntry& e)
{
    switch (e.kind) {
    case FatEntryKind::free: return "libre";
    case FatEntryKind::bad: return "MALO";
    case FatEntryKind::end: return "fin";
    case FatEntryKind::reserved: return "res.";
    case FatEntryKind::next: break;
    }
    // In decimal, like the cluster numbers beside it, so that a chain can be followed by eye.
    return std::to_string(e.value);
}

}

bool enter_fat_view()
{
    FatPlace p = place_of(editor.lba);
    if (!p.volume.found) {
        editor.notice = no_fat.str();
        return false;
    }
    // Moving to the FAT asks about unwritten changes first.
    return p.in_fat || go_to_sector(p.volume.base + p.volume.layout.first_fat);
}

int fat_rows()
{
    FatPlace p = place_of(editor.lba);
    if (!p.in_fat) return 0;
    // Rounds up so that a partly filled row counts: 342 entries make 86 rows.
    return int((shown_entries(p).size() + per_row - 1) / per_row);
}

void draw_fat_view()
{
    clear_view();
    FatPlace p = place_of(editor.lba);
    if (!p.volume.found) {
        put_text(3, 4, color_view, no_fat.c_str());
        return;
    }
    if (!p.in_fat) {
        put_text(3, 4, color_view, outside.c_str());
        return;
    }
    std::vector<FatEntry> entries = shown_entries(p);
    char line[120];
    std::snprintf(line, sizeof line, "%s, copia %d, sector %u de %u de la FAT: clusters %u-%u",
                  volume_kind_name(p.volume.boot.kind), p.copy, unsigned(p.index + 1),
                  unsigned(p.volume.layout.fat_sectors), entries.empty() ? 0u : unsigned(entries.front().cluster),
                  entries.empty() ? 0u : unsigned(entries.back().cluster));
    put_text(3, 4, color_view_label, line);
    int total_rows = int((entries.size() + per_row - 1) / per_row);
    // The order of the two limits matters: a list shorter than the window makes the first one
    // negative, and the second brings it back to 0. With 64 rows the last top is 49.
    if (editor.list_top > total_rows - rows) editor.list_top = total_rows - rows;
    if (editor.list_top < 0) editor.list_top = 0;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < per_row; ++k) {
            // Entries run across and then down: with list_top 2, r 1 and k 3 this is entry 15.
            size_t i = size_t(editor.list_top + r) * per_row + size_t(k);
            if (i >= entries.size()) break;
            const FatEntry& e = entries[i];
            // 9 + 2 + 8 characters fill the 19 columns from one entry to the next.
            std::snprintf(line, sizeof line, "%9u: %-8s", unsigned(e.cluster), value_text(e).c_str());
            uint8_t a = e.kind == FatEntryKind::bad ? color_changed
                        : e.kind == FatEntryKind::free ? color_view
                                                       : color_view_label;
            put_text(3 + 19 * k, first_row + r, a, line);
        }
    }
}
