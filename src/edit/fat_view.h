// The FAT view (F7).
#pragma once
#include <cstdint>

void draw_fat_view();
// F7: the sector shown when it lies in a FAT; otherwise the first sector
// of the FAT of the volume around it. False, with the notice set, when
// there is none.
bool enter_fat_view();
int fat_rows();
