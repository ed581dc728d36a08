// Text from outside (an argument, a path) made safe to print on a terminal.
#pragma once
#include <string>
#include <string_view>

// `text` with its control characters (C0, DEL and C1), the bytes that are
// not UTF-8 and its backslashes written as \xNN, so a printed line can
// neither move the cursor, recolour the screen nor retitle the window.
std::string printable(std::string_view text);
