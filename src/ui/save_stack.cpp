/*
 * Keeps the screen cells that a window covers and puts them back when it closes, innermost window
 * first. save_area copies them into save_buffer from save_stack[save_depth] on, and save_area_done
 * records where the next save may begin. restore_area reads from that same start in the same
 * order, so it must get the rectangle and shadow flag the save had.
 */
#include "ui/save_stack.h"

#include "ui/screen.h"

uint8_t save_buffer[save_buffer_size];
uint16_t save_stack[10];
int16_t save_depth = -1;

namespace {

uint16_t write_position = 0;

struct Cell {
    int x, y;
};
// A window filling 80 x 25 needs 78 cells below and 25 in each column, 128 in all.
constexpr int max_shadow_cells = 80 + 2 * 26;

// The shadow cells in their stored order: the row below, then the two
// columns to the right, each top to bottom. Returns how many.
int shadow_cells(int x1, int y1, int x2, int y2, Cell* cells)
{
    int n = 0;
    for (int x = x1 + 2; x <= x2; ++x) cells[n++] = {x, y2 + 1};
    for (int y = y1 + 1; y <= y2 + 1; ++y) cells[n++] = {x2 + 1, y};
    for (int y = y1 + 1; y <= y2 + 1; ++y) cells[n++] = {x2 + 2, y};
    return n;
}

}

void save_area(int x1, int y1, int x2, int y2, bool shadow)
{
    ++save_depth;
    uint16_t at = save_stack[save_depth];
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y) {
            save_buffer[at++] = cell_character(x, y);
            save_buffer[at++] = cell_attribute(x, y);
        }
    if (shadow) {
        Cell cells[max_shadow_cells];
        int n = shadow_cells(x1, y1, x2, y2, cells);
        for (int i = 0; i < n; ++i) {
            // Darkening leaves the character alone, so one byte is enough; it must be read before
            // darken_cell clears bits in it.
            save_buffer[at++] = cell_attribute(cells[i].x, cells[i].y);
            darken_cell(cells[i].x, cells[i].y);
        }
    }
    write_position = at;
}

void save_area_done() { save_stack[save_depth + 1] = write_position; }

void restore_area(int x1, int y1, int x2, int y2, bool shadow)
{
    uint16_t at = save_stack[save_depth];
    for (int x = x1; x <= x2; ++x)
        for (int y = y1; y <= y2; ++y) {
            put_cell(x, y, save_buffer[at], save_buffer[at + 1]);
            at += 2;
        }
    if (shadow) {
        Cell cells[max_shadow_cells];
        int n = shadow_cells(x1, y1, x2, y2, cells);
        for (int i = 0; i < n; ++i) set_cell_attribute(cells[i].x, cells[i].y, save_buffer[at++]);
    }
    --save_depth;
}
