/*
 * Defines the shared session record, drive table and transfer buffer pointer.
 */
#include "shell/session.h"

WipeSession session;
DriveSummary drive_table[max_drives];
uint8_t* transfer_buffer = nullptr;
