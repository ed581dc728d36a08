// The hex (F2) and text (F3) views and the cursor over the sector's bytes.
#pragma once
#include <cstdint>

#include "edit/editor.h"

// The hex (F2) and text (F3) views: bytes per row, rows shown.
uint32_t row_bytes(View v);
constexpr uint32_t rows_shown = 16;
void draw_bytes_view();
// Moves the cursor by `delta` bytes inside the sector, keeping it in sight.
void move_cursor(int64_t delta);
void keep_cursor_in_sight();
