/*
 * Shows the disks as a list with a panel describing the highlighted one, and lets the operator
 * pick one by keyboard or mouse. disk_selection is the shared state: the input loop changes it,
 * then draw_list() repaints the screen and calls draw_panel(), which reads the same index. Drawing
 * the list also sets the hit boxes that the mouse test uses, so it has to come before the loop.
 */
#include "edit/disk_choice.h"

#include <cstdio>
#include <string>

#include "drive/identity_text.h"
#include "edit/edit_screen.h"
#include "edit/edit_text.h"
#include "platform/cp437.h"
#include "platform/disk_hold.h"
#include "platform/host.h"
#include "session/disks.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace {

constexpr auto list_title = "Seleccione el disco a ver"_cp;
constexpr auto panel_title = "Disco seleccionado"_cp;
constexpr auto disk_row = " Disco Rígido %u (8%uh)"_cp;
constexpr auto program_title = "Velqor - Editor de sectores"_cp;
constexpr auto no_disks = "No hay discos que mostrar."_cp;
constexpr auto enter_hint = "Enter abre el disco para verlo"_cp;
constexpr auto viewing = "Sólo lectura"_cp;
constexpr auto held = "Abierto para escribir"_cp;
constexpr auto label_serial = "Número de serie"_cp;
constexpr auto label_firmware = "Versión firmware"_cp;
constexpr auto label_total = "Total de sectores"_cp;
constexpr auto label_size = "Tamaño del sector"_cp;
constexpr auto label_where = "Ubicación"_cp;
constexpr uint8_t value_color = 0x74;

void draw_panel()
{
    draw_frame(38, 5, 79, 17, panel_title);
    console_window(1, 1, 80, 25);
    if (session.drive_count == 0) return;
    IdentityText id = identity_text(disk_selection);
    const DriveSummary& d = drive_table[disk_selection];
    const char* labels[] = {"Modelo", label_serial, label_firmware, label_total, label_size, label_where, "Estado"};
    for (int i = 0; i < 7; ++i) put_text(40, 7 + i, color_window, labels[i]);
    uint8_t drive = uint8_t(0x80 + disk_selection);
    put_text(58, 7, value_color, id.model.substr(0, 20).c_str());
    put_text(58, 8, value_color, id.serial.substr(0, 20).c_str());
    put_text(58, 9, value_color, id.firmware.substr(0, 20).c_str());
    put_text(58, 10, value_color, std::to_string(d.total_sectors).c_str());
    // sector_factor counts units of 512 bytes: a factor of 8 shows 4096.
    put_text(58, 11, value_color, std::to_string(512 * d.sector_factor).c_str());
    std::string where = ascii(disk_location(drive));
    // The end of a long location is kept: of 30 characters, the last 17 follow the three dots,
    // filling the 20 columns of a value.
    if (where.size() > 20) where = "..." + where.substr(where.size() - 17);
    put_text(58, 12, value_color, where.c_str());
    std::string state = disk_viewing_only(drive) ? viewing.str() : held.str();
    std::string notice = disk_hold_notice(drive);
    put_text(58, 13, value_color, state.c_str());
    // The notice takes two rows of 38 columns; characters past the 76th are not shown.
    if (!notice.empty()) {
        std::string n = ascii(notice);
        put_text(40, 14, value_color, n.substr(0, 38).c_str());
        if (n.size() > 38) put_text(40, 15, value_color, n.substr(38, 38).c_str());
    }
}

void draw_list()
{
    console_window(1, 1, 80, 25);
    clear_row(1, color_title_bar);
    put_text((80 - int(program_title.size())) / 2 + 1, 1, color_title_bar, program_title.c_str());
    for (int row = 2; row <= 24; ++row) clear_row(row, color_desktop);
    clear_row(25, color_status_bar);
    put_text(2, 25, color_status_bar, session.drive_count ? enter_hint.c_str() : no_disks.c_str());
    put_text(72, 25, color_status_bar, "Esc Sale");
    mark_hot_key(72, 25, 3);
    draw_frame(5, 5, 32, 16, list_title);
    char text[40];
    for (int i = 0; i < session.drive_count; ++i) {
        std::snprintf(text, sizeof text, disk_row.c_str(), unsigned(i + 1), unsigned(i));
        uint8_t a = i == disk_selection ? uint8_t((color_window & 0xF0) | hot_key_color) : color_window;
        put_text(7, 7 + i, a, text);
        // Entry i uses box 3 + i here and in choose_disk(), and the two must agree. Its corner is
        // one less than the text's column 7 and row 7 + i.
        hit_boxes[3 + i] = HitBox{6, int16_t(6 + i), 28};
    }
    draw_panel();
}

}

int disk_selection = 0;

// A click, a digit or an arrow only moves the highlight; Enter returns it. With no disks, Esc or
// Ctrl+C is the one way out.
int choose_disk()
{
    if (disk_selection >= session.drive_count) disk_selection = 0;
    draw_list();
    mouse_show();
    for (;;) {
        if (session.mouse_absent == 0 && mouse_left_down()) {
            int x, y;
            mouse_position(x, y);
            for (int i = 0; i < session.drive_count; ++i)
                if (hit_test(hit_boxes[3 + i], x, y)) {
                    mouse_wait_release(1);
                    disk_selection = i;
                    draw_list();
                }
        }
        // Keys are polled, not awaited, so the loop keeps looking at the mouse.
        if (!key_available()) continue;
        uint16_t key = read_key();
        char c = char(key & 0xFF);
        uint8_t scan = uint8_t(key >> 8);
        if (c == 0x1B || c == 0x03) return -1;
        // Besides ignoring the keys, this keeps the remainders below from dividing by zero.
        if (session.drive_count == 0) continue;
        if (c == 0x0D) return disk_selection;
        if (c >= '1' && c < '1' + session.drive_count) disk_selection = c - '1';
        else if (c == 0 && (scan == 0x48 || scan == 0x4B)) disk_selection = (disk_selection + session.drive_count - 1) % session.drive_count;
        else if (c == 0 && (scan == 0x50 || scan == 0x4D)) disk_selection = (disk_selection + 1) % session.drive_count;
        draw_list();
    }
}
