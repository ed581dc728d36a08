// The sectors a pass could not write, verify or read back alike.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "wipe/pass_kind.h"

// Sector s failed in a pass of this kind: listed, counted and shown.
void record_failure(const DriveRecord& r, uint64_t s, PassKind kind);
