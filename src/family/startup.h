// The start and the end every full-screen program of the family shares: the
// buffers, the drive survey and the identification, the hidden areas, the
// fixed screen.
#pragma once
#include <cstdint>

// What a program hands the start: its status line's title (code page 437,
// with the month, day and year of the program file; velqor's own when none
// is given) and velqor's switches, as velqor read them.
struct ProgramStart {
    const char* status_title = nullptr;
    bool single_sector = false;     // /1
    bool read_back = false;         // /V
};

// False (after the memory message) when the transfer buffer cannot be had.
bool program_start(int argc, const char* const* argv, const ProgramStart& start = {});
void program_end();

// F5 on the boot image: the disks listed afresh, as at start, and the
// fixed screen drawn again over them, for the main screen to come back on.
void rescan_drives();

void draw_status_line(const char* status_title = nullptr);
