#include "family/hidden_notice.h"

#include <cinttypes>
#include <cstdio>

#include "drive/hidden_area.h"
#include "platform/cp437.h"
#include "platform/disk_tail.h"
#include "platform/leave_notice.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// Code page 437 has no capital A with an accent: the row says "Area".
constexpr auto row_format = "Area oculta: %" PRIu64 " sectores"_cp;
constexpr auto row_short_format = "Area oculta: %" PRIu64 ""_cp;
constexpr auto box_title = "Aviso"_cp;
constexpr auto box_format = "El área oculta de %" PRIu64 " sectores no se borrará."_cp;
// An image's bytes past its last whole sector, which no pass reaches.
constexpr auto tail_row_format = "Bytes tras el último sector: %" PRIu64 ""_cp;
constexpr auto tail_box_format = "Los últimos %" PRIu64 " bytes de la imagen no se borrarán."_cp;

// The panel's free row inside its frame, from the labels' column to the values' end.
constexpr int row = 16, first_column = 40, last_column = 75;
constexpr uint8_t hidden_color = 0x74;      // red on the panel's light grey

}

void show_hidden_row(int index)
{
    for (int x = first_column; x <= last_column; ++x) put_cell(x, row, ' ', color_window);
    uint64_t hidden = hidden_sectors(hidden_area_for(index));
    uint64_t tail = disk_tail_bytes(uint8_t(0x80 + index));
    if (hidden == 0 && tail == 0) return;
    char text[64];
    int n = hidden ? std::snprintf(text, sizeof text, row_format.c_str(), hidden)
                   : std::snprintf(text, sizeof text, tail_row_format.c_str(), tail);
    // A count too long for the words after it shows alone.
    if (n < 0 || n > last_column - first_column + 1) n = std::snprintf(text, sizeof text, row_short_format.c_str(), hidden);
    for (int i = 0; i < n && first_column + i <= last_column; ++i) put_cell(first_column + i, row, uint8_t(text[i]), hidden_color);
}

void warn_hidden_area(const DriveRecord& r)
{
    uint64_t hidden = hidden_sectors(hidden_area_for(int(r.bios_drive) - 0x80));
    uint64_t tail = disk_tail_bytes(uint8_t(r.bios_drive));
    char text[80];
    if (hidden) {
        std::snprintf(text, sizeof text, box_format.c_str(), hidden);
        show_dialog(10, 8, 74, 16, box_title, text, "", dialog_message);
    }
    if (tail) {
        std::snprintf(text, sizeof text, tail_box_format.c_str(), tail);
        show_dialog(10, 8, 74, 16, box_title, text, "", dialog_message);
    }
}

void tell_hidden_areas(int disk_count)
{
    for (int i = 0; i < disk_count && i < 8; ++i) {
        std::string hidden = hidden_area_text(hidden_area_for(i));
        if (!hidden.empty()) leave_notice(uint8_t(0x80 + i), ("hidden area of " + hidden).c_str());
    }
}
