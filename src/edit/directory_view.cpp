// F6: FAT directory entries, of the sector shown or of a whole root
// directory.
#include <cstdio>
#include <string>
#include <vector>

#include "drive/bios_disk.h"
#include "edit/editor.h"
#include "edit/actions.h"
#include "edit/directory.h"
#include "edit/view_cells.h"
#include "edit/sector_io.h"
#include "edit/directory_view.h"
#include "edit/stop_key.h"
#include "edit/volume.h"
#include "platform/cp437.h"

namespace {

constexpr auto heading = "  Nombre   Ext Atrib  Fecha      Hora    Cluster     Tamaño Nombre largo"_cp;
constexpr auto no_directory = "El sector no es un directorio FAT y no está en un volumen FAT."_cp;
constexpr auto stopped = "Lectura del directorio detenida."_cp;
constexpr auto reading_root = "Leyendo el directorio raíz"_cp;
constexpr auto deleted_note = "x: entrada borrada"_cp;
constexpr int first_row = 6;
constexpr int rows = 15;
// A FAT32 root of more clusters is listed up to here.
constexpr uint32_t max_root_sectors = 256;

// The listing on show, kept between redraws. lba is the sector current when it was made, and
// draw_directory_view() drops the listing once editor.lba differs. editor.list_selection indexes
// listing.entries directly.
struct Shown {
    bool valid;
    uint64_t lba;           // the first sector of what is listed
    bool whole_root;
    DirListing listing;
} shown;

// Bit i of the attribute byte puts letter i of marks in place of a dash, so 21h (bits 0 and 5)
// gives R----A and 10h gives ----D-. The two high bits have no letter.
std::string attributes_text(uint8_t a)
{
    std::string s = "------";
    const char marks[] = "RHSVDA";
    for (int i = 0; i < 6; ++i)
        if (a & (1 << i)) s[size_t(i)] = marks[i];
    return s;
}

void list_sector()
{
    shown = Shown{true, editor.lba, false, decode_directory({editor.sector, editor.sector_bytes})};
}

}

// The sector on screen wins when it passes as a directory; failing that, the FAT volume around it
// is asked for its root. On false, switch_view() goes back to the view it came from.
bool enter_directory_view()
{
    if (looks_like_directory({editor.sector, editor.sector_bytes})) {
        list_sector();
        return true;
    }
    FatVolume v = fat_volume_at(editor.lba);
    if (!v.found) {
        editor.notice = no_directory.str();
        return false;
    }
    std::vector<uint8_t> bytes;
    // One LongRead serves both the search for the runs and the reads below. stopped is tested
    // before runs is judged empty, so a stopped read gets its own notice.
    LongRead reading{reading_root, 0, false, false};
    std::vector<SectorRun> runs = root_directory_runs(v, max_root_sectors, reading);
    uint8_t sector[max_sector_bytes];
    for (const SectorRun& run : runs)
        for (uint32_t k = 0; k < run.count; ++k) {
            if (!long_read_step(reading) ||
                read_one_sector(editor.record, run.first + k, editor.sector_bytes, sector) != disk_ok)
                break;
            bytes.insert(bytes.end(), sector, sector + editor.sector_bytes);
        }
    long_read_end(reading);
    if (reading.stopped) {
        editor.notice = stopped.str();
        return false;
    }
    if (runs.empty()) {
        editor.notice = no_directory.str();
        return false;
    }
    // Showing the root moves to its first sector: unwritten changes first.
    if (!go_to_sector(runs[0].first)) return false;
    // Taken after the move, editor.lba is the root's first sector, which keeps
    // draw_directory_view() from replacing the whole root by that one sector's entries.
    shown = Shown{true, editor.lba, true, decode_directory(bytes)};
    return true;
}

int directory_rows() { return shown.valid ? int(shown.listing.entries.size()) : 0; }

void draw_directory_view()
{
    clear_view();
    // Moved to another sector: its own entries, if it has any.
    if (!shown.valid || !shown.whole_root || shown.lba != editor.lba) {
        if (!looks_like_directory({editor.sector, editor.sector_bytes})) {
            shown.valid = false;
            put_text(3, 4, color_view, "El sector no es un directorio FAT."_cp);
            return;
        }
        // A listing of one sector is decoded again at each draw, so it follows edits to the bytes;
        // a whole root stays as it was read.
        list_sector();
    }
    char line[160];
    std::snprintf(line, sizeof line, shown.whole_root ? "Directorio raíz desde el sector %llu"_cp.c_str()
                                                      : "Entradas del sector %llu"_cp.c_str(),
                  static_cast<unsigned long long>(shown.lba));
    put_text(3, 4, color_view_label, line);
    put_text(50, 4, color_view_label, deleted_note.c_str());
    put_text(2, 5, color_view_label, heading.c_str());
    const std::vector<DirEntry>& entries = shown.listing.entries;
    // The upper bound goes first: with no entries it gives -1, which the next line lifts to 0. The
    // list then scrolls just enough: with 15 rows, selection 20 and list_top 0, list_top becomes 6
    // and entries 6 to 20 show.
    if (editor.list_selection >= int(entries.size())) editor.list_selection = int(entries.size()) - 1;
    if (editor.list_selection < 0) editor.list_selection = 0;
    if (editor.list_selection < editor.list_top) editor.list_top = editor.list_selection;
    if (editor.list_selection >= editor.list_top + rows) editor.list_top = editor.list_selection - rows + 1;
    for (int i = 0; i < rows; ++i) {
        int n = editor.list_top + i;
        if (n >= int(entries.size())) break;
        const DirEntry& e = entries[size_t(n)];
        std::string name = e.name;
        if (e.deleted) name[0] = '?';
        std::string long_name = e.long_name.substr(0, 17);
        // The date word has the day in bits 0-4, the month in 5-8 and the years since 1980 from
        // bit 9: 5A21h prints 01-01-2025. The time word has minutes in bits 5-10 and hours from
        // bit 11: 6C40h prints 13:34, its seconds left out.
        std::snprintf(line, sizeof line, "%c %-8.8s %-3.3s %s %02u-%02u-%04u %02u:%02u %9u %10u %s", e.deleted ? 'x' : ' ',
                      name.c_str(), e.extension.c_str(), attributes_text(e.attributes).c_str(), e.date & 0x1F,
                      (e.date >> 5) & 0x0F, (e.date >> 9) + 1980, e.time >> 11, (e.time >> 5) & 0x3F,
                      unsigned(e.first_cluster), unsigned(e.size), long_name.c_str());
        uint8_t a = n == editor.list_selection ? color_cursor : e.deleted ? color_changed : color_view;
        clear_row(first_row + i, a, 2, 79);
        put_text(2, first_row + i, a, line);
    }
    if (entries.empty()) put_text(3, first_row, color_view, "Sin entradas."_cp);
}
