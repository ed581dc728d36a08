// One group of a pass as the pass loop does it, for the loop itself and for
// a span that failed and is done again group by group.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "wipe/pass_loop.h"

// Where a pass stands in the whole method, for the progress display.
struct PassPlace {
    uint64_t before;    // sectors of the method's earlier passes
    uint64_t total;     // sectors of all its passes
};

// The group at session.current_sector: its data, the progress, the group
// request and, after a failure (or always in single-sector mode), its
// sectors one by one with each failure recorded, then the stop check.
// True when the operator stopped the pass there.
bool run_group(DriveRecord& r, PassKind kind, const PassTexts& t, const PassPlace& place);

// The mouse, then one keystroke; true when the operator stopped the pass.
bool stop_check(const PassTexts& t);

// Sector s failed in a pass of this kind: listed, counted and shown.
void record_failure(const DriveRecord& r, uint64_t s, PassKind kind);
