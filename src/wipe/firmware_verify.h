// A disk erased by its own firmware: the sample hashed before the erase,
// and pass 2 of 2, the read-back of every sector that tells whether the
// erase did its work.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"

// The range and, before anything changes, the sample: at least 1,000
// sectors spread over the disk (every sector of a smaller one), kept as
// hashes. False, after telling the operator, when no pass can cover the disk.
bool firmware_prepare(WipeSession& ws, DriveRecord& r);

// Pass 2 of 2: reads every sector back. The erase passes when the disk
// holds one pattern throughout, or when every counted sample sector
// changed; an unreadable sector or an unchanged counted sample is listed
// as a verify error. Ends with "Terminado OK." or "Terminado con errores.".
// 0 completed, 5 stopped.
int16_t firmware_verify_pass(WipeSession& ws, DriveRecord& r);
