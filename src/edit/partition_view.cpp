// F4: the disk's partitions, from its MBR and extended chain or its GPT.
#include <cstdio>
#include <string>

#include "edit/editor.h"
#include "edit/view_cells.h"
#include "edit/partitions.h"
#include "edit/partition_view.h"
#include "platform/cp437.h"

namespace {

// Lines up with the row format in draw_mbr (the type starts at the eighth character in both), so
// the two change together.
constexpr auto mbr_heading = "Nº Act Tipo                      Inicio    Sectores  CHS inicio   CHS fin"_cp;
// Matches the row format in draw_gpt: the name starts at the fifth character, the type at the
// 24th.
constexpr auto gpt_heading = " Nº Nombre             Tipo                        Primer LBA    Último LBA"_cp;
constexpr auto no_table = "El sector 0 no tiene la firma 55h AAh: no hay tabla de particiones."_cp;
constexpr auto unreadable = "El sector 0 no pudo leerse."_cp;
constexpr auto correct = "correcto"_cp;
constexpr auto wrong = "ERRÓNEO"_cp;
constexpr int list_first_row = 6;
// Rows 6 to 21, which leaves row 22 for the hint about Enter.
constexpr int mbr_rows_shown = 16;
// Rows 7 to 16; the details of the selected entry take rows 18 to 20.
constexpr int gpt_rows_shown = 10;

const char* crc_text(bool ok) { return ok ? correct.c_str() : wrong.c_str(); }

// row is an index into the list, as list_selection is, not the partition's number or its line on
// the screen.
uint8_t row_color(int row) { return row == editor.list_selection ? color_cursor : color_view; }

// Scrolls no further than needed to show the selection: with 16 rows shown and the top at 0,
// selecting row 20 moves the top to 5. It must run before the rows are drawn, since they are
// counted from list_top.
void keep_in_sight(int shown)
{
    if (editor.list_selection < editor.list_top) editor.list_top = editor.list_selection;
    if (editor.list_selection >= editor.list_top + shown) editor.list_top = editor.list_selection - shown + 1;
}

void draw_mbr()
{
    const DiskPartitions& p = disk_partitions;
    char line[128];
    // A chain cut because the reading was stopped is told apart from one cut for another reason; a
    // stop without a cut chain isn't mentioned.
    std::snprintf(line, sizeof line, "Tabla del MBR (sector 0), firma 55h AAh correcta%s",
                  p.stopped && p.chain_cut ? "; lectura detenida" : p.chain_cut ? "; cadena extendida cortada" : "");
    put_text(3, 4, color_view_label, line);
    put_text(2, 5, color_view_label, mbr_heading.c_str());
    keep_in_sight(mbr_rows_shown);
    for (int i = 0; i < mbr_rows_shown; ++i) {
        int row = editor.list_top + i;
        if (row >= int(p.mbr_partitions.size())) break;
        const FoundPartition& f = p.mbr_partitions[size_t(row)];
        const MbrEntry& e = f.entry;
        // A flag other than 80h or 00h shows as '?', so that damage is seen.
        char act = e.boot_flag == 0x80 ? '*' : e.boot_flag == 0 ? ' ' : '?';
        // The start shown is the absolute f.first, not the entry's own first_lba, which for a
        // logical partition counts from its extended boot record.
        std::snprintf(line, sizeof line, "%2d  %c  %02Xh %-16.16s %11llu %11llu  %4u/%3u/%2u  %4u/%3u/%2u", f.number,
                      act, e.type, partition_type_name(e.type), static_cast<unsigned long long>(f.first),
                      static_cast<unsigned long long>(e.sectors), e.first_chs.cylinder, e.first_chs.head,
                      e.first_chs.sector, e.last_chs.cylinder, e.last_chs.head, e.last_chs.sector);
        // Gives the whole row its colour before the text, so that the selection bar also covers
        // the columns the text leaves free.
        clear_row(list_first_row + i, row_color(row), 2, 79);
        put_text(2, list_first_row + i, row_color(row), line);
    }
}

// Draws the state of both CRCs, the header's figures, ten rows of entries and the full GUIDs of
// the selected one, which don't fit in its row.
void draw_gpt()
{
    const DiskPartitions& p = disk_partitions;
    const GptHeader& h = p.header;
    char line[160];
    // The result of the entries' CRC is shown only if they were read; otherwise the text says
    // whether a stop was the reason.
    std::snprintf(line, sizeof line, "GPT (LBA 1): CRC de la cabecera %s, CRC de las entradas %s", crc_text(h.header_crc_ok),
                  p.entries_read ? crc_text(p.entries_crc_ok) : p.stopped ? "sin leer (detenido)" : "sin leer");
    put_text(3, 4, h.header_crc_ok && p.entries_crc_ok ? color_view_label : color_changed, line);
    std::snprintf(line, sizeof line, "Disco %s  usables %llu-%llu  copia en %llu", guid_text(h.disk_guid).c_str(),
                  static_cast<unsigned long long>(h.first_usable), static_cast<unsigned long long>(h.last_usable),
                  static_cast<unsigned long long>(h.alternate_lba));
    put_text(3, 5, color_view_label, line);
    put_text(2, 6, color_view_label, gpt_heading.c_str());
    keep_in_sight(gpt_rows_shown);
    for (int i = 0; i < gpt_rows_shown; ++i) {
        int row = editor.list_top + i;
        if (row >= int(p.gpt_entries.size())) break;
        const NumberedGptEntry& n = p.gpt_entries[size_t(row)];
        // The precisions cut long names and types, or they would push the sector columns out of
        // line.
        std::snprintf(line, sizeof line, "%3u %-18.18s %-24.24s %13llu %13llu", n.number, n.entry.name.c_str(),
                      gpt_type_name(n.entry.type), static_cast<unsigned long long>(n.entry.first_lba),
                      static_cast<unsigned long long>(n.entry.last_lba));
        clear_row(7 + i, row_color(row), 2, 79);
        put_text(2, 7 + i, row_color(row), line);
    }
    // Skips the details when the list is empty, as index 0 would already be past its end.
    if (editor.list_selection < int(p.gpt_entries.size())) {
        const GptEntry& e = p.gpt_entries[size_t(editor.list_selection)].entry;
        put_text(3, 18, color_view, ("Tipo:    " + guid_text(e.type)).c_str());
        put_text(3, 19, color_view, ("Único:   " + guid_text(e.unique)).c_str());
        std::snprintf(line, sizeof line, "Atributos: %016llXh", static_cast<unsigned long long>(e.attributes));
        put_text(3, 20, color_view, line);
    }
}

}

// Counts the list that draw_partition_view draws from, so a row number means the same partition in
// both.
int partition_rows()
{
    return int(disk_partitions.gpt ? disk_partitions.gpt_entries.size() : disk_partitions.mbr_partitions.size());
}

// The sector is absolute in both tables. A row outside the list gives 0, which is also the MBR's
// own sector, so 0 alone doesn't tell a caller that the row exists.
uint64_t partition_first_sector(int row)
{
    if (row < 0 || row >= partition_rows()) return 0;
    if (disk_partitions.gpt) return disk_partitions.gpt_entries[size_t(row)].entry.first_lba;
    return disk_partitions.mbr_partitions[size_t(row)].first;
}

void draw_partition_view()
{
    clear_view();
    const DiskPartitions& p = disk_partitions;
    // The order matters: the signature means something only once sector 0 was read, and the choice
    // between GPT and MBR only once the signature is right.
    if (p.mbr_status != -1) put_text(3, 4, color_changed, unreadable.c_str());
    else if (!p.mbr.signature_ok) put_text(3, 4, color_view, no_table.c_str());
    else if (p.gpt) draw_gpt();
    else draw_mbr();
    if (partition_rows() > 0) put_text(3, 22, color_view_label, "Enter: ir al primer sector de la partición"_cp);
}
