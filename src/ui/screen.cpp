#include "ui/screen.h"

#include "platform/text_page.h"

namespace {

// The cell's two bytes, at its place in the page as the PC computes it (a
// column past 80 runs on into the next row), or nullptr off the page: a
// stray position must not reach memory beyond it.
uint8_t* cell(int column, int row)
{
    long at = (long(row) - 1) * screen_columns * 2 + (long(column) - 1) * 2;
    if (at < 0 || at >= text_page_size) return nullptr;
    return text_page() + at;
}

}

void put_cell(int column, int row, uint8_t character, uint8_t attribute)
{
    if (uint8_t* p = cell(column, row)) {
        p[0] = character;
        p[1] = attribute;
    }
}

uint8_t cell_character(int column, int row)
{
    const uint8_t* p = cell(column, row);
    return p ? p[0] : 0;
}

uint8_t cell_attribute(int column, int row)
{
    const uint8_t* p = cell(column, row);
    return p ? p[1] : 0;
}

void set_cell_attribute(int column, int row, uint8_t attribute)
{
    if (uint8_t* p = cell(column, row)) p[1] = attribute;
}

void darken_cell(int column, int row)
{
    set_cell_attribute(column, row, uint8_t(cell_attribute(column, row) & 0x87));
}

void recolor_cells(RecolorMode mode, int column, int row, int count, uint8_t value)
{
    for (int i = 0; i < count; ++i) {
        uint8_t a = cell_attribute(column + i, row);
        a = mode == recolor_foreground ? uint8_t((a & 0xF0) | value) : uint8_t((a & 0x0F) | (value << 4));
        set_cell_attribute(column + i, row, a);
    }
}

void mark_hot_key(int column, int row, int count)
{
    recolor_cells(recolor_foreground, column, row, count, hot_key_color);
}
