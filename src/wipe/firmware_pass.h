// A disk erased by its own firmware, through the pass screen: pass 1 of 2,
// the disk's own erase.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "platform/firmware_erase.h"

// Pass 1 of 2: starts the action and follows it until the disk says it
// ended; a stop is refused while it runs. A failure is told with the
// disk's status, and what it leaves (a password, a failure mode) dealt with
// as the operator chooses. True when the disk said the erase ended well.
bool firmware_erase_pass(WipeSession& ws, DriveRecord& r, FirmwareAction a);
