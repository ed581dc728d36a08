// The colour text page at B800h: 80 x 25 cells of character (code page 437)
// and attribute, row after row, two bytes a cell.
#pragma once
#include <cstdint>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr int text_page_size = screen_columns * screen_rows * 2;

uint8_t* text_page();

// BIOS cursor, 0-based; written by int 10h function 02h.
struct CursorState {
    int column, row;
    bool visible;
};
CursorState& bios_cursor();

// Video mode 03h: page cleared to blanks in 07h, cursor home and shown.
void text_page_reset();
// Teletype output at the BIOS cursor, in the cell's attribute, with CR, LF
// and scrolling of the whole page.
void text_page_teletype(const char* text);
