// Entry, start-up survey, the program's loop and shutdown.
#pragma once
#include <cstdint>

// The program: returns its exit status.
int program_main(int argc, const char* const* argv);

// The switches /1 (single-sector mode) and /V (read-back mode), into the session.
void read_switches(int argc, const char* const* argv);

void draw_status_line();
