// The sectors a pass could not write, verify or read back alike.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "wipe/pass_kind.h"

// Sector s failed in a pass of this kind: listed in the session's errors,
// counted and shown.
void record_failure(WipeSession& ws, const DriveRecord& r, uint64_t s, PassKind kind);
