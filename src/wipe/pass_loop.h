// The loop the overwrite, verify, comparison and firmware read-back passes
// share: the passes of one call and the range of each, in spans where they
// fit and group by group elsewhere, with the progress. It alone moves
// the session's current_sector.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "wipe/pass_kind.h"

// Completes the range from the record, sets sectors_per_transfer and puts
// the position at the range's start. False, after telling the operator,
// when nothing could be transferred: an empty disk, or sectors too large
// for one transfer.
bool prepare_range(WipeSession& ws, const DriveRecord& r);

// The passes of one call, from the status line on. 0 completed, 5 stopped.
int16_t run_passes(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& texts);
