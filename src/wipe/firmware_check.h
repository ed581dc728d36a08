// The firmware erase's evidence: a sample of sectors hashed before the
// erase, and each sector's check as the read-back reads it, in the order
// of the disk.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"

// The sample before anything changes: at least 1,000 sectors spread over
// the session's range (every sector of a smaller one), kept as hashes.
void take_samples(WipeSession& ws, DriveRecord& r);

// At the start of the read-back.
void start_firmware_check(WipeSession& ws);

// `count` sectors at `lba`, read and checked: one pattern throughout so
// far, and a counted sample that did not change listed as a verify error.
// disk_ok once read, or the read's BIOS status (nothing was checked).
int16_t firmware_check_sectors(WipeSession& ws, DriveRecord& r, uint64_t lba, uint64_t count);

// A span of `count` sectors at `lba`, read into the span buffer and checked alike.
int16_t firmware_check_span(WipeSession& ws, DriveRecord& r, uint64_t lba, uint32_t count);

// After the read-back: whether every sector read repeated one 32-bit word,
// and which (the first sector's first word).
bool read_back_uniform();
uint32_t read_back_word();
