// The six destruction methods as sequences of passes.
#pragma once
#include "drive/drive_record.h"
#include "session/session.h"

// The method `ws` chooses, on its destination `r`.
void run_method(WipeSession& ws, DriveRecord& r);
