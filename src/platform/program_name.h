// The running program's name, set once by its main: every message of the
// program, the machine's and its own, begins with it.
#pragma once

// Kept as given, not copied: a literal, set before any message. "velqor"
// until a sibling program names itself.
void set_program_name(const char* name);
const char* program_name();
