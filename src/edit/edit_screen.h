// The editor's screen: the title, the line naming the disk and the sector,
// the view's window, the line of keys and the status line.
#pragma once
#include <cstdint>

#include "edit/view_cells.h"

void draw_editor();
void draw_sector_line();
void draw_status();
