// The directory view (F6).
#pragma once
#include <cstdint>

void draw_directory_view();
// F6: the sector shown when it is a directory; otherwise the root
// directory of the FAT volume around it, whose first sector is then shown.
// False, with the notice set, when there is neither.
bool enter_directory_view();
int directory_rows();
