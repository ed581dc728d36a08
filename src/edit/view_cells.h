// What every view of the editor draws with: the rows of the view's window,
// its colours, and text and blanks put straight into the page.
#pragma once
#include <cstdint>

// Rows inside the view's window.
constexpr int view_first_row = 4, view_last_row = 22;
constexpr uint8_t color_view = 0x70;        // black on grey
constexpr uint8_t color_view_label = 0x71;  // blue on grey
constexpr uint8_t color_cursor = 0x1F;
constexpr uint8_t color_changed = 0x74;     // red on grey
constexpr uint8_t color_changed_cursor = 0x1C;
constexpr uint8_t color_match = 0x2F;

// Text at a screen position, clipped at column 80.
void put_text(int column, int row, uint8_t attribute, const char* text);
void clear_row(int row, uint8_t attribute, int from = 1, int to = 80);
// The view area cleared inside its window.
void clear_view();
