// The start-up drive table: each disk's summary, from its record as probed.
#pragma once
#include "drive/drive_record.h"
#include "session/session.h"

// The summary the survey keeps of a probed record; no cylinders where the
// extended query failed.
void fill_drive_summary(DriveSummary& d, const DriveRecord& r);

// The first session.drive_count disks probed, each into drive_table.
void survey_drives();
