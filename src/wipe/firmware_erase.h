// A disk erased by its own firmware, through the pass screen: the sample
// hashed before, pass 1 the firmware's erase, pass 2 the read-back of
// every sector that tells whether the erase did its work.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "platform/firmware_erase.h"

// The range and, before anything changes, the sample: at least 1,000
// sectors spread over the disk (every sector of a smaller one), kept as
// hashes. False, after telling the operator, when no pass can cover the disk.
bool firmware_prepare(DriveRecord& r);

// Pass 1 of 2: starts the action and follows it until the disk says it
// ended; a stop is refused while it runs. A failure is told with the
// disk's status, and what it leaves (a password, a failure mode) dealt with
// as the operator chooses. True when the disk said the erase ended well.
bool firmware_erase_pass(DriveRecord& r, FirmwareAction a);

// Pass 2 of 2: reads every sector back. The erase passes when the disk
// holds one pattern throughout, or when every counted sample sector
// changed; an unreadable sector or an unchanged counted sample is listed
// as a verify error. Ends with "Terminado OK." or "Terminado con errores.".
// 0 completed, 5 stopped.
int16_t firmware_verify_pass(DriveRecord& r);
