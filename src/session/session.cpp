#include "session/session.h"

#include "session/disks.h"

WipeSession session;
DriveSummary drive_table[max_drives];
SessionDisks session_disks;
