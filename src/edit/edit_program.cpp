/*
 * Runs the sector editor from start-up to shutdown. edit_program_main() sets up the buffers and
 * surveys the drives, then alternates between the disk list and run_editor(), which redraws the
 * screen and hands each key to editor_key(). That one turns keys into cursor moves, byte edits,
 * view switches, searches and sector commands acting on the shared editor state; messages go into
 * editor.notice for the next redraw. Searches keep their pattern and last match in search, so that
 * a repeat can go on from there.
 */
#include "edit/edit_program.h"

#include <cstdio>
#include <string>

#include "drive/bios_geometry.h"
#include "drive/drive_record.h"
#include "drive/identify.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/actions.h"
#include "edit/disk_choice.h"
#include "edit/edit_screen.h"
#include "edit/edit_text.h"
#include "edit/editor.h"
#include "edit/form_dialog.h"
#include "edit/pattern.h"
#include "edit/search_run.h"
#include "edit/transfer.h"
#include "edit/bytes_view.h"
#include "edit/directory_view.h"
#include "edit/fat_view.h"
#include "edit/partition_view.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "session/disks.h"
#include "session/drive_survey.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/input.h"
#include "ui/save_stack.h"

namespace {

constexpr auto search_title = "Buscar"_cp;
constexpr auto search_label = "Buscar:"_cp;
constexpr auto hex_label = "Bytes en hexadecimal (41 42 0D)"_cp;
constexpr auto case_label = "Distinguir mayúsculas y minúsculas"_cp;
constexpr auto bad_pattern = "Texto de búsqueda no válido (hex: pares de dígitos; a lo sumo 64 bytes)."_cp;
constexpr auto not_found = "No se encontró hasta el final del disco."_cp;
constexpr auto stopped = "Búsqueda detenida."_cp;
constexpr auto found_text = "Encontrado en el sector %llu, byte %u."_cp;
constexpr auto unreadable_text = " %llu sectores ilegibles saltados."_cp;
constexpr auto no_search = "Ninguna búsqueda todavía: Ctrl+F busca."_cp;

namespace key {
constexpr uint16_t f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00, f6 = 0x4000, f7 = 0x4100;
constexpr uint16_t up = 0x4800, down = 0x5000, left = 0x4B00, right = 0x4D00;
constexpr uint16_t page_up = 0x4900, page_down = 0x5100, home = 0x4700, end = 0x4F00;
constexpr uint8_t ctrl_e = 0x05, ctrl_f = 0x06, ctrl_g = 0x07, ctrl_l = 0x0C, ctrl_n = 0x0E, ctrl_s = 0x13,
                  ctrl_w = 0x17;
}

// A match loads its sector, puts the cursor on it and marks the pattern's length; search keeps its
// place for search_next(). The text view stays, while any other gives way to hex. Skipped sectors
// are reported whatever the outcome.
void show_search_result(const SearchResult& r)
{
    if (r.kind == SearchResult::found) {
        load_sector(r.lba);
        editor.cursor = r.offset;
        editor.marked = true;
        editor.mark_offset = r.offset;
        editor.mark_length = uint32_t(search.pattern.size());
        search.found = true;
        search.match_lba = r.lba;
        search.match_offset = r.offset;
        if (editor.view != View::text) editor.view = View::hex;
        editor.notice = format(found_text, static_cast<unsigned long long>(r.lba), unsigned(r.offset));
    } else {
        search.found = false;
        editor.notice = r.kind == SearchResult::stopped ? stopped.str() : not_found.str();
    }
    if (r.unreadable) editor.notice += format(unreadable_text, static_cast<unsigned long long>(r.unreadable));
}

// Forward from the byte after the cursor's match, or from the cursor.
void search_from(uint64_t lba, uint32_t offset)
{
    // Asked before the run, since a match replaces the sector held in editor.
    if (!may_leave_sector()) return;
    show_search_result(run_search(lba, offset));
}

void ask_search()
{
    FormField fields[] = {
        {search_label, false, search.typed, false, 40},
        {hex_label, true, {}, search.hex, 0},
        {case_label, true, {}, !search.ignore_case, 0},
    };
    if (!run_form(10, 7, 70, 16, search_title, fields, 3)) return;
    search.typed = fields[0].text;
    search.hex = fields[1].on;
    search.ignore_case = !fields[2].on;
    // A pattern that does not parse is emptied, so search_next() reports that there is no search
    // yet. The typed text stays in search for the next dialog.
    if (!parse_pattern(search.typed, search.hex, search.pattern)) {
        search.pattern.clear();
        editor.notice = bad_pattern.str();
        return;
    }
    search_from(editor.lba, editor.cursor);
}

void search_next()
{
    if (search.pattern.empty()) {
        editor.notice = no_search.str();
        return;
    }
    // From the byte after the match shown, or from the cursor elsewhere.
    uint64_t lba = editor.lba;
    // After a match at byte 511 of a 512-byte sector, at is 512, so the search starts at byte 0 of
    // the next sector, if the disk has one. Without the added one the same match would be found
    // again.
    uint64_t at = uint64_t(editor.cursor) + (search.found && search.match_lba == editor.lba ? 1 : 0);
    if (at >= editor.sector_bytes) {
        at = 0;
        if (++lba >= editor.total_sectors) {
            editor.notice = not_found.str();
            return;
        }
    }
    search_from(lba, uint32_t(at));
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key of edit mode that changes a byte; false when it is not one.
bool edit_key(char c)
{
    uint8_t& b = editor.sector[editor.cursor];
    if (editor.view == View::hex) {
        int d = hex_value(c);
        if (d < 0) return false;
        // Two digits make a byte, the high one first, each keeping the other half: on 3Fh, A gives
        // AFh, then 5 gives A5h. Only the second digit moves the cursor on.
        b = editor.low_nibble ? uint8_t((b & 0xF0) | d) : uint8_t((b & 0x0F) | d << 4);
        if (editor.low_nibble) {
            move_cursor(1);
        } else {
            editor.low_nibble = true;
        }
        return true;
    }
    // The cast lets characters from 80h up through: where char is signed they would be negative
    // and fail the test.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    b = static_cast<uint8_t>(c);
    move_cursor(1);
    return true;
}

void switch_view(View v)
{
    // Views other than hex and text need edit mode ended first; if leave_edit_mode() leaves
    // editing set, the view stays. F2 and F3 change nothing while editing.
    if (editor.editing && v != View::hex && v != View::text) leave_edit_mode();
    if (editor.editing) return;
    View before = editor.view;
    editor.view = v;
    editor.list_selection = 0;
    editor.list_top = 0;
    bool entered = true;
    if (v == View::directory) entered = enter_directory_view();
    if (v == View::fat) entered = enter_fat_view();
    // enter_directory_view() and enter_fat_view() run with the new view already set; on failure
    // the old one comes back, with its list at the top.
    if (!entered) editor.view = before;
}

// Up and down in the list views.
void move_in_list(int delta)
{
    int rows = editor.view == View::partitions ? partition_rows()
               : editor.view == View::directory ? directory_rows()
                                                : fat_rows();
    // The FAT view scrolls by its top row alone; the others move a selection. There the upper
    // bound is applied first, so an empty list ends at 0, not -1.
    if (editor.view == View::fat) {
        editor.list_top += delta;
        if (editor.list_top < 0) editor.list_top = 0;
        return;
    }
    editor.list_selection += delta;
    if (editor.list_selection >= rows) editor.list_selection = rows - 1;
    if (editor.list_selection < 0) editor.list_selection = 0;
}

// One key of the editor; false when it leaves the disk.
bool editor_key(uint16_t code)
{
    // The low byte is the character, the high byte the scan code; keys without a character have 0
    // in the low byte and are matched by the whole code further down.
    char c = char(code & 0xFF);
    bool bytes_view = editor.view == View::hex || editor.view == View::text;
    editor.notice.clear();
    // Esc goes back one step at a time: out of edit mode, then to the hex view, then off the disk
    // if may_leave_sector() agrees.
    if (c == 0x1B || c == 0x03) {
        if (editor.editing) leave_edit_mode();
        else if (editor.view != View::hex) editor.view = View::hex;
        else return !may_leave_sector();
        return true;
    }
    // Typing comes before the commands. edit_key() refuses control characters, so Ctrl+S and the
    // like still work in edit mode.
    if (editor.editing && c != 0 && edit_key(c)) return true;
    switch (c) {
    case key::ctrl_g: ask_sector_and_go(); return true;
    case key::ctrl_f: ask_search(); return true;
    case key::ctrl_n: search_next(); return true;
    case key::ctrl_s: save_sectors(); return true;
    case key::ctrl_l: load_sectors(); return true;
    case key::ctrl_w: write_changed_sector(); return true;
    case key::ctrl_e:
        if (!bytes_view) editor.view = View::hex;
        editor.editing = true;
        editor.low_nibble = false;
        return true;
    case 0x0D:
        if (editor.view == View::partitions) {
            uint64_t first = partition_first_sector(editor.list_selection);
            if (first != 0 && go_to_sector(first)) editor.view = View::hex;
        }
        return true;
    default: break;
    }
    if (c != 0) return true;
    uint32_t per_row = row_bytes(editor.view);
    switch (code) {
    case key::f2: switch_view(View::hex); break;
    case key::f3: switch_view(View::text); break;
    case key::f4: switch_view(View::partitions); break;
    case key::f5: switch_view(View::boot); break;
    case key::f6: switch_view(View::directory); break;
    case key::f7: switch_view(View::fat); break;
    case key::left: if (bytes_view) move_cursor(-1); break;
    case key::right: if (bytes_view) move_cursor(1); break;
    // per_row is unsigned: negated as it is, 16 would become 4294967280, so it is widened to a
    // signed type first.
    case key::up: bytes_view ? move_cursor(-int64_t(per_row)) : move_in_list(-1); break;
    case key::down: bytes_view ? move_cursor(per_row) : move_in_list(1); break;
    case key::page_up: if (editor.lba > 0) go_to_sector(editor.lba - 1); break;
    case key::page_down: if (editor.lba + 1 < editor.total_sectors) go_to_sector(editor.lba + 1); break;
    case key::home: go_to_sector(0); break;
    case key::end: go_to_sector(editor.total_sectors - 1); break;
    default: break;
    }
    return true;
}

void run_editor()
{
    for (;;) {
        draw_editor();
        while (!key_available()) {
        }
        if (!editor_key(read_key())) return;
    }
}

}

int edit_program_main(int argc, const char* const* argv)
{
    const char* path = argc > 0 && argv[0] ? argv[0] : "";
    session.program_path = path;
    transfer_buffer = allocate_transfer_buffer(transfer_buffer_size);
    if (!transfer_buffer) return 1;
    open_span_buffer();
    save_stack[0] = 0;
    session.drive_count = fixed_disk_count();
    survey_drives();
    session.mouse_absent = mouse_reset();
    console_cursor(cursor_hidden);
    identify_all_drives();

    // A disk named on the command line is the machine's only one.
    bool named = argc > 1 && session.drive_count > 0;
    for (;;) {
        // Index 0 is taken without asking once only; when that disk is left, or cannot be opened,
        // the list appears.
        int index = named ? 0 : choose_disk();
        named = false;
        if (index < 0) break;
        if (open_editor_disk(index)) run_editor();
    }

    close_span_buffer();
    dos_free(transfer_buffer);
    transfer_buffer = nullptr;
    set_video_mode_3();
    return 0;
}
