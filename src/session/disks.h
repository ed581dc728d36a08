// The two disks of a session, probed afresh each time one is chosen. Kept
// apart from the session record so that the dialogs, which never touch a
// disk, do not compile against DriveRecord.
#pragma once
#include "drive/drive_record.h"

struct SessionDisks {
    DriveRecord source_record{};
    DriveRecord destination_record{};   // every pass works on it
};

extern SessionDisks session_disks;
