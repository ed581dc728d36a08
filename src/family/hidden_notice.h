// Telling the operator of capacity the wipe cannot reach: a red row in the
// parameter panel, a message box before the confirmation, a line on leaving.
// An image's bytes past its last sector are told the same way. A disk with
// nothing hidden shows and tells nothing of it.
#pragma once
#include "drive/drive_record.h"

// Row 16 of the parameter panel for disk `index`: the hidden sectors, or blank.
void show_hidden_row(int index);
// Before the confirmation: a message box saying the hidden sectors of the
// record's disk will not be overwritten. Nothing for a disk without.
void warn_hidden_area(const DriveRecord& r);
// On leaving: one notice for each of the first `disk_count` disks that hides sectors.
void tell_hidden_areas(int disk_count);
