/*
 * Prints into a rectangular window of the text page by setting cells directly, and keeps the
 * cursor and colour in the shared `console` record. Characters advance only that record; the BIOS
 * cursor is moved once the whole text is out. Choosing a window puts the cursor back at its top
 * left, so positions are set after it.
 */
#include "ui/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bios.h"
#include "platform/text_page.h"
#include "ui/screen.h"

Console console{1, 1, screen_columns, screen_rows, 1, 1, 0x07};

namespace {

int window_width() { return console.x2 - console.x1 + 1; }
int window_height() { return console.y2 - console.y1 + 1; }

// The terminal shows the cursor where the BIOS has it.
void push_cursor()
{
    // Function 02h wants 0-based row and column, while window and cursor both count from 1, hence
    // the -2: window column 10 with cursor column 1 gives 9.
    Registers r{};
    r.ax = 0x0200;
    r.dx = make_word(uint8_t(console.y1 + console.row - 2), uint8_t(console.x1 + console.column - 2));
    bios_video(r);
}

void scroll_window()
{
    // Goes from the top down, so each row is read before it is overwritten.
    for (int row = console.y1; row < console.y2; ++row)
        for (int column = console.x1; column <= console.x2; ++column)
            put_cell(column, row, cell_character(column, row + 1), cell_attribute(column, row + 1));
    for (int column = console.x1; column <= console.x2; ++column) put_cell(column, console.y2, ' ', console.attribute);
}

void put_char(uint8_t c)
{
    put_cell(console.x1 + console.column - 1, console.y1 + console.row - 1, c, console.attribute);
    // Wraps as soon as the last column is filled, so a character in the window's bottom right cell
    // scrolls it at once.
    if (++console.column > window_width()) {
        console.column = 1;
        if (++console.row > window_height()) {
            scroll_window();
            console.row = window_height();
        }
    }
}

}

void console_window(int x1, int y1, int x2, int y2)
{
    console.x1 = x1;
    console.y1 = y1;
    console.x2 = x2;
    console.y2 = y2;
    console.column = 1;
    console.row = 1;
    push_cursor();
}

void console_goto(int column, int row)
{
    console.column = column;
    console.row = row;
    push_cursor();
}

void console_attribute(uint8_t attribute) { console.attribute = attribute; }

void console_printf(const char* format, ...)
{
    char small[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return;
    const char* text = small;
    std::vector<char> large;
    // The length leaves out the terminator: 255 characters fit in the small buffer, 256 do not.
    // The arguments are started again because the first pass used them up.
    if (size_t(length) >= sizeof small) {
        large.resize(size_t(length) + 1);
        va_start(args, format);
        std::vsnprintf(large.data(), large.size(), format, args);
        va_end(args);
        text = large.data();
    }
    // Code page 437 bytes go to the cells as they are, control codes included.
    for (int i = 0; i < length; ++i) put_char(uint8_t(text[i]));
    push_cursor();
}

void console_clear()
{
    for (int row = console.y1; row <= console.y2; ++row)
        for (int column = console.x1; column <= console.x2; ++column) put_cell(column, row, ' ', console.attribute);
    console_goto(1, 1);
}

void console_clear_eol()
{
    // Blanks from the cursor's column to the window's edge and leaves the cursor where it was.
    int row = console.y1 + console.row - 1;
    for (int column = console.x1 + console.column - 1; column <= console.x2; ++column)
        put_cell(column, row, ' ', console.attribute);
}

void console_cursor(CursorShape shape)
{
    Registers r{};
    r.ax = 0x0100;
    // Bit 5 of the start line hides the cursor; 6-7 is the colour underline.
    r.cx = shape == cursor_hidden ? 0x2000 : 0x0607;
    bios_video(r);
}

void set_video_mode_3()
{
    Registers r{};
    r.ax = 0x0003;
    bios_video(r);
}
