// Outside text (a path, an entry of VELQOR_DISKS) made safe to print on the
// operator's terminal in an error or notice line.
#pragma once
#include <string>
#include <string_view>

// `text` with every control byte (below 20h, 7Fh, the C1 controls 80h-9Fh
// in UTF-8) and every byte that is not part of valid UTF-8 written as \xHH
// (\t, \n and \r by name), and a backslash doubled: the line cannot move
// the cursor, change colours or forge a line of its own.
std::string printable(std::string_view text);
