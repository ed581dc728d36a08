/*
 * Tests mouse positions against cell boxes and moves the focus colour between them by changing
 * cell backgrounds only, so the text and its foreground stay.
 */
#include "ui/hit_box.h"

#include "ui/input.h"
#include "ui/screen.h"

HitBox hit_boxes[hit_box_count];
int16_t highlighted_box = 0;
int16_t focus_index = 0;

bool hit_test(const HitBox& box, int x, int y)
{
    return box.left * 8 <= x && x < box.right * 8 && box.row * 16 <= y && y < box.row * 16 + 16;
}

namespace {

void paint_background(const HitBox& box, uint8_t background)
{
    // Boxes count from 0 and the cell functions from 1, hence the added ones.
    for (int column = box.left; column < box.right; ++column) {
        uint8_t a = cell_attribute(column + 1, box.row + 1);
        set_cell_attribute(column + 1, box.row + 1, uint8_t((a & 0x0F) | background));
    }
}

}

void highlight_box(int index)
{
    mouse_hide();
    // The old box is restored first, so re-highlighting the same box leaves it coloured as
    // focused.
    paint_background(hit_boxes[highlighted_box], color_button & 0xF0);
    paint_background(hit_boxes[index], color_button_focus & 0xF0);
    highlighted_box = int16_t(index);
    mouse_show();
}
