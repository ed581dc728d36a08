// The six destruction methods as sequences of passes.
#pragma once
#include "drive/drive_record.h"

void run_method(DriveRecord& r);

// Passes of the session's method: 3, 7, 7, 35, 6, or the custom count.
int16_t method_pass_count();
