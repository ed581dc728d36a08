/*
 * Puts characters straight onto the screen through put_cell, one cell at a time, with both column
 * bounds inclusive and no cursor kept between calls.
 */
#include "edit/view_cells.h"

#include "ui/screen.h"

void put_text(int column, int row, uint8_t attribute, const char* text)
{
    for (const char* c = text; *c && column <= 80; ++c, ++column)
        put_cell(column, row, static_cast<uint8_t>(*c), attribute);
}

void clear_row(int row, uint8_t attribute, int from, int to)
{
    for (int c = from; c <= to; ++c) put_cell(c, row, ' ', attribute);
}

void clear_view()
{
    for (int row = view_first_row; row <= view_last_row; ++row) clear_row(row, color_view, 2, 79);
}
