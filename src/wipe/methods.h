// The six destruction methods as sequences of passes.
#pragma once
#include "drive/drive_record.h"

void run_method(DriveRecord& r);
