// Clickable runs of cells, shared by every screen, and the focus highlight.
// Hit boxes are 0-based cells with an exclusive right end.
#pragma once
#include <cstdint>

struct HitBox {
    int16_t left, row, right;
};

constexpr int hit_box_count = 11;   // 3 dialog buttons, 8 disk rows
extern HitBox hit_boxes[hit_box_count];
extern int16_t highlighted_box;
extern int16_t focus_index;

// x and y as mouse_position gives them: 8 units a column, 16 a row.
bool hit_test(const HitBox& box, int x, int y);
void highlight_box(int index);
