// Entry, start-up survey, the program's loop and shutdown.
#pragma once
#include <cstdint>

// The program: returns its exit status.
int program_main(int argc, const char* const* argv);
// Its start and its end, for the programs of the family that run their own
// loop over the same main screen: the buffers, the drive survey and the
// identification, the fixed screen; false (after the memory message) when
// the transfer buffer cannot be had. `status_title` (code page 437, with
// the month, day and year of the program file) is the status line's title;
// velqor's own when none is given.
bool program_start(int argc, const char* const* argv, const char* status_title = nullptr);
void program_end();

// The switches /1 (single-sector mode) and /V (read-back mode), into the session.
void read_switches(int argc, const char* const* argv);

void draw_status_line(const char* status_title = nullptr);
