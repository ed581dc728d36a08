// One group of a pass: for the pass loop, and for a span that failed and is
// done again group by group.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "wipe/pass_kind.h"

// The group that starts at sector `at`: its data, the progress, the group
// request and, after a failure (or always in single-sector mode), its
// sectors one by one with each failure recorded, then the stop check.
// True when the operator stopped the pass there.
bool run_group(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& t, const PassPlace& place, uint64_t at);

// The mouse, then one keystroke; true when the operator stopped the pass.
bool stop_check(WipeSession& ws, const PassTexts& t);
