// The hex and text views: the sector's bytes with the cursor, the changed
// bytes and a search match marked.
#include <algorithm>
#include <cstdio>

#include "edit/editor.h"
#include "edit/view_cells.h"
#include "edit/bytes_view.h"
#include "ui/screen.h"

namespace {

constexpr int data_first_row = 5;
constexpr int hex_column = 9;
// The last hex pair ends at column 56, which leaves two blanks before the characters.
constexpr int hex_chars_column = 59;
constexpr int text_column = 9;

// The cursor comes before a change and a change before a search match; the cursor has a second
// color so that a changed byte under it can still be told.
uint8_t byte_color(uint32_t i)
{
    bool changed = editor.sector[i] != editor.on_disk[i];
    if (i == editor.cursor) return changed ? color_changed_cursor : color_cursor;
    if (changed) return color_changed;
    // Subtracting after the first test avoids adding offset and length, a sum that could overflow.
    if (editor.marked && i >= editor.mark_offset && i - editor.mark_offset < editor.mark_length) return color_match;
    return color_view;
}

}

uint32_t row_bytes(View v) { return v == View::text ? 64 : 16; }

// Scrolls no further than needed to show the cursor, then aligns the top to a row, then stops it
// at the end of the sector. In hex, a cursor at 37 above the window makes the top 32.
void keep_cursor_in_sight()
{
    uint32_t per_row = row_bytes(editor.view);
    uint32_t window = per_row * rows_shown;
    if (editor.cursor < editor.top) editor.top = editor.cursor / per_row * per_row;
    if (editor.cursor >= editor.top + window) editor.top = (editor.cursor / per_row + 1 - rows_shown) * per_row;
    // A top of 16 is a row start in hex but not in text, where rows have 64 bytes; there it
    // becomes 0.
    if (editor.top % per_row) editor.top = editor.top / per_row * per_row;
    // A sector that fits the window whole always starts at 0.
    uint32_t last_top = editor.sector_bytes > window ? editor.sector_bytes - window : 0;
    if (editor.top > last_top) editor.top = last_top;
}

void move_cursor(int64_t delta)
{
    // Signed and wider than the cursor, so a step back from 0 turns negative instead of wrapping.
    int64_t at = int64_t(editor.cursor) + delta;
    // A step beyond either end is dropped whole, not shortened to reach the edge.
    if (at < 0 || at >= int64_t(editor.sector_bytes)) return;
    editor.cursor = uint32_t(at);
    // The new byte starts again from its high digit.
    editor.low_nibble = false;
    keep_cursor_in_sight();
}

void draw_bytes_view()
{
    clear_view();
    // Needed here too, because the view can change without move_cursor being called.
    keep_cursor_in_sight();
    bool hex = editor.view == View::hex;
    uint32_t per_row = row_bytes(editor.view);
    char text[16];
    if (hex) {
        put_text(3, 4, color_view_label, "Desp.");
        for (int i = 0; i < 16; ++i) {
            std::snprintf(text, sizeof text, "%02X", i);
            // One extra blank parts the two halves of eight: byte 7 stands at column 30, byte 8 at
            // 34. The data rows below use the same sum, and the two must agree.
            put_text(hex_column + 3 * i + (i >= 8), 4, color_view_label, text);
        }
    }
    for (uint32_t row = 0; row < rows_shown; ++row) {
        uint32_t first = editor.top + row * per_row;
        if (first >= editor.sector_bytes) break;
        int y = data_first_row + int(row);
        std::snprintf(text, sizeof text, "%04X", unsigned(first));
        put_text(3, y, color_view_label, text);
        for (uint32_t k = 0; k < per_row && first + k < editor.sector_bytes; ++k) {
            uint32_t i = first + k;
            uint8_t a = byte_color(i);
            if (hex) {
                std::snprintf(text, sizeof text, "%02X", editor.sector[i]);
                int x = hex_column + 3 * int(k) + (k >= 8);
                put_text(x, y, a, text);
                // The same byte again as a character, in the same color, so the cursor and the
                // marks show on both sides.
                put_cell(hex_chars_column + int(k), y, editor.sector[i], a);
            } else {
                put_cell(text_column + int(k), y, editor.sector[i], a);
            }
        }
    }
    char line[100];
    // The end is inclusive and never passes the sector: the last window of a 512-byte sector ends
    // at 01FFh.
    std::snprintf(line, sizeof line, "Bytes %04Xh-%04Xh de %u", unsigned(editor.top),
                  unsigned(std::min(editor.sector_bytes, editor.top + per_row * rows_shown) - 1),
                  unsigned(editor.sector_bytes));
    put_text(3, 22, color_view_label, line);
    // Shown beside the offsets, which end before column 30 even for a sector of 4096 bytes; the
    // byte rows are drawn all the same.
    if (editor.read_status != -1) {
        std::snprintf(line, sizeof line, "Error de lectura %02Xh: el sector no pudo leerse", unsigned(editor.read_status));
        put_text(30, 22, color_changed, line);
    }
}
