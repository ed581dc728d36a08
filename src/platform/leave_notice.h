// A line told to the operator once the program has given the screen back:
// on the PC it stays on the console after the text mode is reset; the Linux
// machine writes it on standard error, naming the disk by its path.
#pragma once
#include <cstdint>

// Told on leaving about BIOS drive `bios_drive`; lines keep their order.
void leave_notice(uint8_t bios_drive, const char* text);

// From its first write a disk is named on leaving as only partly
// overwritten; once its session has run every pass it no longer is.
void leave_notice_session_complete(uint8_t bios_drive);
