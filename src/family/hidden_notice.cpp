#include "family/hidden_notice.h"

#include <cinttypes>
#include <cstdio>

#include "drive/hidden_area.h"
#include "platform/cp437.h"
#include "platform/leave_notice.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

// Code page 437 has no capital A with an accent: the row says "Area".
constexpr auto row_format = "Area oculta: %" PRIu64 " sectores"_cp;
constexpr auto row_short_format = "Area oculta: %" PRIu64 ""_cp;
constexpr auto box_title = "Aviso"_cp;
constexpr auto box_format = "El área oculta de %" PRIu64 " sectores no se borrará."_cp;

// The panel's free row inside its frame, from the labels' column to the values' end.
constexpr int row = 16, first_column = 40, last_column = 75;
constexpr uint8_t hidden_color = 0x74;      // red on the panel's light grey

}

void show_hidden_row(int index)
{
    for (int x = first_column; x <= last_column; ++x) put_cell(x, row, ' ', color_window);
    uint64_t hidden = hidden_sectors(hidden_area_for(index));
    if (hidden == 0) return;
    char text[64];
    int n = std::snprintf(text, sizeof text, row_format.c_str(), hidden);
    // A count too long for the words after it shows alone.
    if (n < 0 || n > last_column - first_column + 1) n = std::snprintf(text, sizeof text, row_short_format.c_str(), hidden);
    for (int i = 0; i < n && first_column + i <= last_column; ++i) put_cell(first_column + i, row, uint8_t(text[i]), hidden_color);
}

void warn_hidden_area(const DriveRecord& r)
{
    uint64_t hidden = hidden_sectors(hidden_area_for(int(r.bios_drive) - 0x80));
    if (hidden == 0) return;
    char text[80];
    std::snprintf(text, sizeof text, box_format.c_str(), hidden);
    show_dialog(10, 8, 74, 16, box_title, text, "", dialog_message);
}

void tell_hidden_areas(int disk_count)
{
    for (int i = 0; i < disk_count && i < 8; ++i) {
        std::string hidden = hidden_area_text(hidden_area_for(i));
        if (!hidden.empty()) leave_notice(uint8_t(0x80 + i), ("hidden area of " + hidden).c_str());
    }
}
