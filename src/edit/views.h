// The editor's six views of the sector shown: what each draws, and the
// keys each takes for itself.
#pragma once
#include <cstdint>

#include "edit/editor.h"

const char* view_title(View v);
void draw_view();

// The hex (F2) and text (F3) views: bytes per row, rows shown.
uint32_t row_bytes(View v);
constexpr uint32_t rows_shown = 16;
void draw_bytes_view();
// Moves the cursor by `delta` bytes inside the sector, keeping it in sight.
void move_cursor(int64_t delta);
void keep_cursor_in_sight();

void draw_partition_view();
void draw_boot_view();
void draw_directory_view();
void draw_fat_view();

// F4's list: entries the highlight moves over, and the first sector of the
// highlighted one (0 when it has none).
int partition_rows();
uint64_t partition_first_sector(int row);
// F6: the sector shown when it is a directory; otherwise the root
// directory of the FAT volume around it, whose first sector is then shown.
// False, with the notice set, when there is neither.
bool enter_directory_view();
int directory_rows();
// F7: the sector shown when it lies in a FAT; otherwise the first sector
// of the FAT of the volume around it. False, with the notice set, when
// there is none.
bool enter_fat_view();
int fat_rows();
