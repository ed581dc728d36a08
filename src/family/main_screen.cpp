// The disk list and the parameter panel of the highlighted disk.
#include "family/main_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "drive/bios_geometry.h"
#include "drive/identify.h"
#include "drive/identity_text.h"
#include "drive/transfer_buffer.h"
#include "platform/boot.h"
#include "platform/cp437.h"
#include "platform/register_send.h"
#include "session/session.h"
#include "family/hidden_notice.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/hit_box.h"
#include "ui/input.h"
#include "ui/screen.h"

// Counted from 0. It is -1 after Esc or Ctrl-C, so it must not be used as a disk index then.
int16_t list_selection = 0;
// An index into hit_boxes, where disk i has entry 3 + i; it remembers which bar to restore when
// the selection moves.
int16_t highlight_entry = 3;

namespace {

constexpr auto list_title = "Seleccione el disco a borrar"_cp;
constexpr auto panel_title = "  Parámetros del disco seleccionado     "_cp;
constexpr auto disk_row = " Disco Rígido %u (8%uh)"_cp;
constexpr uint8_t value_color = 0x74;

// The widest texts the panel holds between their labels and its border.
constexpr size_t model_width = 28;
constexpr size_t serial_width = 20;
constexpr size_t firmware_width = 15;

constexpr auto label_model = "Modelo "_cp;
constexpr auto label_serial = "Número de serie "_cp;
constexpr auto label_firmware = "Versión Firmware   "_cp;
constexpr auto label_cylinders = "Cilindros "_cp;
constexpr auto label_heads = "Cabeza "_cp;
constexpr auto label_sectors = "Sector"_cp;
constexpr auto label_total = "Total de Sectores"_cp;
constexpr auto label_size = "Tamaño del Disco(GB)"_cp;
constexpr auto label_sector_size = "Tamaño del Sector "_cp;
// The order is tied to the screen: the label at index n stands on row 7 + n, and print_number
// finds its label by row - 7.
const char* const labels[] = {
    label_model, label_serial, label_firmware, label_cylinders, label_heads,
    label_sectors, label_total, label_size, label_sector_size,
};

// The shadow lies one row below and two columns to the right. For the list's frame (5, 5, 32, 16)
// that is columns 7 to 34 of row 17 and columns 33 and 34 of rows 6 to 16.
void darken_shadow(int x1, int y1, int x2, int y2)
{
    for (int x = x1 + 2; x <= x2 + 2; ++x) darken_cell(x, y2 + 1);
    for (int y = y1 + 1; y <= y2; ++y) {
        darken_cell(x2 + 1, y);
        darken_cell(x2 + 2, y);
    }
}

void print_at(int column, int row, const char* format, auto... values)
{
    console_goto(column, row);
    console_printf(format, values...);
}

// A number of the panel, formatted to its field so that it ends at column
// 75. A wider one (a disk of many terabytes) starts further left, up to one
// blank after its label, and never reaches the border; what an earlier
// disk's wider value left there is cleared first. One that cannot fit even
// so shows as stars rather than a wrong number.
void print_number(int column, int row, const char* format, auto value)
{
    constexpr int last_column = 75;
    // Labels start at column 40. "Total de Sectores" on row 13 has 17 characters, so its number
    // may begin at column 58 and have up to 18 digits.
    int leftmost = 40 + int(std::strlen(labels[row - 7])) + 1;
    for (int x = leftmost; x < column; ++x) put_cell(x, row, ' ', color_window);
    char text[64];
    int length = std::snprintf(text, sizeof text, format, value);
    if (length < 0) return;
    // A text of 10 characters starts at 75 + 1 - 10 = 66, the column given for row 13.
    int start = last_column + 1 - length;
    if (start < leftmost) {
        start = leftmost;
        std::memset(text, '*', size_t(last_column + 1 - start));
        text[last_column + 1 - start] = 0;
    }
    print_at(start, row, "%s", text);
}

// An empty entry (no disk row) paints nothing.
void recolor_bar(const HitBox& box, uint8_t value)
{
    if (box.left == 0 && box.right == 0) return;
    // A box with left 6 and right 28 is 23 cells wide and starts at column 7.
    recolor_cells(recolor_foreground, box.left + 1, box.row + 1, box.right - box.left + 1, value);
}

}


void show_parameters(int index)
{
    // No disk: nothing to describe.
    if (session.drive_count == 0) return;
    // With the window set to the whole screen, the columns and rows given to print_at are those of
    // the screen, as put_cell needs them too.
    console_window(1, 1, 80, 25);
    console_attribute(value_color);

    IdentityText id = identity_text(index);
    // A model beginning with "(" stands in for the serial and the firmware
    // too, and is longer than their fields.
    if (id.model.size() > model_width) id.model.resize(model_width);
    if (id.serial.size() > serial_width) id.serial.resize(serial_width);
    if (id.firmware.size() > firmware_width) id.firmware.resize(firmware_width);
    print_at(48, 7, "%28s", id.model.c_str());
    print_at(56, 8, "%20s", id.serial.c_str());
    print_at(61, 9, "%15s", id.firmware.c_str());

    const DriveSummary& d = drive_table[index];
    unsigned heads = uint16_t(d.heads), sectors = uint16_t(d.sectors_per_track);
    if (d.cylinders > 1) {
        BiosGeometry bios = bios_geometry(uint8_t(0x80 + index), far_address(transfer_buffer, transfer_buffer_size));
        // The drive table's own geometry goes first; the BIOS figures replace heads and sectors
        // together, and only when the table has no heads.
        if (d.heads == 0) {
            heads = bios.heads;
            sectors = bios.sectors_per_track;
        }
    }
    // Worked out from the total so that it agrees with the heads and sectors shown: 16065000
    // sectors at 255 heads and 63 sectors give 1000. A remainder is dropped, and a zero in either
    // divisor shows 0 instead of dividing.
    uint64_t cylinders = heads != 0 && sectors != 0 ? d.total_sectors / heads / sectors : 0;
    print_number(69, 10, "%7llu", static_cast<unsigned long long>(cylinders));
    print_at(73, 11, "%3u", heads);
    print_at(74, 12, "%2u", sectors);
    print_number(66, 13, "%10llu", static_cast<unsigned long long>(d.total_sectors));
    // 1.024 / 2000000 is 512 / 1000000000, so the size is in decimal gigabytes: 2000000 sectors
    // with a factor of 1 show as 1.02. The factor is the sector size in units of 512 bytes, 8 for
    // 4096.
    print_number(70, 14, "%6.2f", double(d.total_sectors) * 1.024 / 2000000.0f * d.sector_factor);
    print_at(72, 15, "%4u", unsigned(uint16_t(d.sector_factor * 512)));
    show_hidden_row(index);
}

void move_highlight()
{
    mouse_hide();
    // The old bar is restored before highlight_entry takes its new value, or two bars would stay
    // lit.
    recolor_bar(hit_boxes[highlight_entry], color_window);
    if (session.drive_count > 0) {
        highlight_entry = int16_t(3 + list_selection);
        recolor_bar(hit_boxes[highlight_entry], hot_key_color);
    }
    mouse_show();
}

void draw_main_screen(const char* title)
{
    draw_frame(5, 5, 32, 16, title ? title : list_title.c_str());
    for (int i = 0; i < session.drive_count; ++i) {
        console_goto(3, i + 3);
        // The format has a literal 8 before the second number, so index 0 reads 80h. This holds
        // for indexes up to 9.
        console_printf(disk_row.c_str(), unsigned(i + 1), unsigned(i));
        hit_boxes[3 + i] = HitBox{6, int16_t(6 + i), 28};
    }
    // Needs the boxes filled in by the loop above, since the bar is painted from them.
    move_highlight();
    darken_shadow(5, 5, 32, 16);

    draw_frame(38, 5, 77, 17, panel_title.c_str());
    for (int i = 0; i < 9; ++i) {
        console_goto(3, i + 3);
        console_printf("%s", labels[i]);
    }
    darken_shadow(38, 5, 77, 17);
    show_parameters(list_selection);
    if (session.mouse_absent == 0) mouse_show();
}

MainScreenResult main_screen_key(bool firmware_key)
{
    char digits[10] = "123456789";
    // Cuts the hot keys to the disks present: with three disks "123" remains and 4 matches
    // nothing. The array allows for at most 9 disks.
    digits[session.drive_count] = 0;
    uint16_t key = read_key();
    // The low byte is the character and the high byte the scan code. Function and arrow keys have
    // character 0 and are told apart by scan code below.
    auto c = char(key & 0xFF);
    uint8_t scan = uint8_t(key >> 8);

    if (c != 0) {
        int k = find_hot_key(digits, c);
        if (k >= 0) {
            list_selection = int16_t(k);
        } else if (c == 3 || c == 27) {
            list_selection = -1;
            return main_screen_leave;
        } else if (c == 13) {
            // With no disk there is nothing to choose.
            if (session.drive_count > 0) return main_screen_disk_chosen;
        }
    } else if (scan == 0x42) {
        if (firmware_key && session.drive_count > 0) return main_screen_firmware;
    } else if (scan == 0x3F) {
        if (disk_rescan_offered()) return main_screen_rescan;
    } else if (scan == 0x48 || scan == 0x4B) {
        // Up and Left go back one disk, Down and Right go forward; the selection may leave the
        // range here and is wrapped below.
        --list_selection;
    } else if (scan == 0x50 || scan == 0x4D) {
        ++list_selection;
    }
    if (session.drive_count == 0) return main_screen_stays;
    // With three disks, Down from 2 gives 3 and wraps to 0, and Up from 0 gives -1 and wraps to 2.
    if (list_selection >= session.drive_count) list_selection = 0;
    if (list_selection < 0) list_selection = int16_t(session.drive_count - 1);
    show_parameters(list_selection);
    move_highlight();
    return main_screen_stays;
}

// A click only selects a disk; choosing it still takes Enter, which is why the answer is the same
// on every path.
MainScreenResult main_screen_mouse()
{
    int x, y;
    mouse_position(x, y);
    for (int i = 0; i < session.drive_count; ++i) {
        if (mouse_left_down() && hit_test(hit_boxes[3 + i], x, y)) {
            // Waiting for the release makes one press count once, however often the loop comes
            // round.
            mouse_wait_release(1);
            list_selection = int16_t(i);
            show_parameters(i);
            move_highlight();
        }
    }
    return main_screen_stays;
}

namespace {

constexpr int register_row = 19;
// The generation of the line last drawn. At 0 nothing has been drawn, and a line of generation 0
// leaves the row alone.
uint32_t register_drawn = 0;

// The register's word on the latest saved set, on the free row under the
// panels: redrawn when it changes, never waited for.
void show_register_line()
{
    RegisterLine line = register_line();
    if (line.generation == register_drawn) return;
    register_drawn = line.generation;
    // The whole row is cleared first, so a shorter text leaves nothing of a longer one. The text
    // itself runs from column 3 to 78 at most.
    for (int x = 1; x <= 80; ++x) put_cell(x, register_row, ' ', color_desktop);
    for (size_t i = 0; i < line.text.size() && i < 76; ++i)
        put_cell(int(3 + i), register_row, uint8_t(line.text[i]), color_desktop);
}

}

MainScreenResult run_main_screen(const char* title, bool firmware_key)
{
    draw_main_screen(title);
    // Forgets what was drawn on an earlier visit, so that the current line is painted again on the
    // fresh screen.
    register_drawn = 0;
    MainScreenResult k = main_screen_stays;
    while (k == main_screen_stays) {
        show_register_line();
        // A key is read only when one is waiting, so the loop keeps returning to the register line
        // and the mouse. The mouse's answer is not needed, as it cannot end the loop.
        if (key_available()) k = main_screen_key(firmware_key);
        if (session.mouse_absent == 0) main_screen_mouse();
    }
    return k;
}
