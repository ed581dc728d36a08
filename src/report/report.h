// The plain-text session report beside the program file.
#pragma once
#include "drive/drive_record.h"

// mode: "wipe", "verify" or "mirror" (first letter, any case).
void write_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode);
