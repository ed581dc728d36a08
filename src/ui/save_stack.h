// Saved screen areas under windows, with their drop shadows.
#pragma once
#include <cstdint>

constexpr int save_buffer_size = 8000;
extern uint8_t save_buffer[save_buffer_size];
extern uint16_t save_stack[10];
extern int16_t save_depth;

// 1-based inclusive rectangle. With shadow, the row below (from x1 + 2) and
// the two columns to the right (from y1 + 1) are saved and darkened.
void save_area(int x1, int y1, int x2, int y2, bool shadow);
// Marks the end of the innermost save once its window is drawn.
void save_area_done();
void restore_area(int x1, int y1, int x2, int y2, bool shadow);
