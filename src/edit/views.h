// The editor's six views of the sector shown: what each draws, and the
// keys each takes for itself.
#pragma once
#include <cstdint>

#include "edit/editor.h"

const char* view_title(View v);
void draw_view();
