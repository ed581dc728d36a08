// The read-back comparison's pieces: what an overwrite pass began with,
// kept, and the sectors read and compared with what it wrote.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"

// The sectors read back fine and hold other data than was written.
constexpr int16_t disk_miscompare = 0x100;

// At the start of every overwrite pass: the generator and the transfer
// buffer as the pass begins with them, for the comparison to begin alike.
void keep_pass_source();

// At the start of a comparison: puts back what keep_pass_source kept.
void start_comparison();

// `count` sectors at `lba` of the group that starts at `first`, read and
// compared with the transfer buffer, which holds the group as it was
// written. disk_ok, disk_miscompare, or the read's BIOS status.
int16_t compare_sectors(DriveRecord& r, uint64_t lba, uint64_t count, uint64_t first);

// A span of `groups` whole groups at `lba`, read back into `read` (a span
// buffer), compared group by group as each is made again; each differing
// sector is recorded in the session. The read of the next span goes on meanwhile.
void compare_span(WipeSession& ws, DriveRecord& r, uint64_t lba, uint32_t groups, const uint8_t* read);
