/*
 * Draws the editor's whole screen from the shared editor state. draw_editor() repaints it in a
 * fixed order: title, sector line, frame, the current view, key hints, status. Later parts write
 * over earlier ones, so the order matters. The sector line and the status line each clear their
 * own row first and can be drawn alone.
 */
#include "edit/edit_screen.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "edit/edit_text.h"
#include "edit/editor.h"
#include "edit/view_cells.h"
#include "edit/views.h"
#include "platform/cp437.h"
#include "platform/disk_hold.h"
#include "platform/host.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

constexpr auto program_title = "Velqor - Editor de sectores"_cp;
constexpr auto sector_format = " Disco %d (%02Xh)  Sector %llu (%llXh) de %llu  Byte %u (%03Xh)"_cp;
constexpr auto read_only = "Sólo lectura: "_cp;
constexpr auto editing_text = "Edición"_cp;

struct KeyHint {
    const char* key;
    const char* what;
};
constexpr KeyHint view_keys[] = {
    {"F2", "Hex"}, {"F3", "Texto"}, {"F4", "Particiones"}, {"F5", "Arranque"}, {"F6", "Directorio"}, {"F7", "FAT"},
};
// On the window's bottom edge.
constexpr KeyHint command_keys[] = {
    {"^G", "Ir"}, {"^F", "Buscar"}, {"^N", "Sig"}, {"^E", "Editar"}, {"^W", "Escribir"}, {"^S", "Guardar"},
    {"^L", "Cargar"},
};

// Keys must be two characters: the blank goes at column + 2 and the text at column + 3. Two blanks
// part the hints, so with F2 at column 2 and the three letters of Hex, F3 starts at 10.
void draw_hints(int column, int row, uint8_t attribute, const KeyHint* hints, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        put_text(column, row, uint8_t((attribute & 0xF0) | hot_key_color), hints[i].key);
        put_text(column + 2, row, attribute, " ");
        put_text(column + 3, row, attribute, hints[i].what);
        column += 3 + int(std::strlen(hints[i].what)) + 2;
    }
}

void draw_keys()
{
    clear_row(24, color_status_bar);
    draw_hints(2, 24, color_status_bar, view_keys, std::size(view_keys));
    draw_hints(4, 23, color_window, command_keys, std::size(command_keys));
}

}


void draw_sector_line()
{
    clear_row(2, color_window_title);
    char line[120];
    // index counts from 0: the first disk reads Disco 1 (80h).
    std::snprintf(line, sizeof line, sector_format.c_str(), editor.index + 1, 0x80 + editor.index,
                  static_cast<unsigned long long>(editor.lba), static_cast<unsigned long long>(editor.lba),
                  static_cast<unsigned long long>(editor.total_sectors), unsigned(editor.cursor),
                  unsigned(editor.cursor));
    put_text(1, 2, color_window_title, line);
    if (editor.editing) put_text(80 - int(editing_text.size()), 2, 0x1C, editing_text.c_str());
}

void draw_status()
{
    clear_row(25, color_status_bar);
    std::string text = editor.notice;
    uint8_t drive = uint8_t(0x80 + editor.index);
    // A notice comes first, then the reason for a read-only disk, then the disk's location.
    if (text.empty() && disk_viewing_only(drive) && !disk_hold_notice(drive).empty())
        text = read_only.str() + ascii(disk_hold_notice(drive));
    if (text.empty()) text = ascii(disk_location(drive));
    // From column 2, 69 characters end at column 70, leaving 71 blank before the Esc hint at 72.
    if (text.size() > 69) text.resize(69);
    put_text(2, 25, color_status_bar, text.c_str());
    put_text(72, 25, color_status_bar, "Esc Sale");
    mark_hot_key(72, 25, 3);
}

void draw_editor()
{
    console_window(1, 1, 80, 25);
    clear_row(1, color_title_bar);
    put_text((80 - int(program_title.size())) / 2 + 1, 1, color_title_bar, program_title.c_str());
    draw_sector_line();
    draw_frame(1, 3, 80, 23, view_title(editor.view));
    console_window(1, 1, 80, 25);
    draw_view();
    // After the frame, as the command hints lie on row 23, its bottom edge.
    draw_keys();
    draw_status();
}
