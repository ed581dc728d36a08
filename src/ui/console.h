// The windowed console: an output window, a cursor inside it and a current
// attribute; printf-style output wraps at the window's right edge and
// scrolls the window at its end.
#pragma once
#include <cstdint>

struct Console {
    int x1, y1, x2, y2;     // window, 1-based inclusive screen positions
    int column, row;        // cursor, 1-based inside the window
    uint8_t attribute;
};

extern Console console;

void console_window(int x1, int y1, int x2, int y2);
void console_goto(int column, int row);
void console_attribute(uint8_t attribute);
// The format and the texts are code page 437.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_clear();
void console_clear_eol();

enum CursorShape { cursor_hidden, cursor_normal };
void console_cursor(CursorShape shape);

// Text mode 3 set again, as a program leaves the screen at its end.
void set_video_mode_3();
