// Spans: many whole groups written or verified in one request, where the
// machine offers it, from one buffer allocated at start-up.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"

// 4 KiB aligned, so that direct I/O takes it as it is; nullptr when there
// was no memory for it (the passes then go group by group).
extern uint8_t* span_buffer;
constexpr uint32_t span_buffer_bytes = 4u << 20;

void open_span_buffer();
void close_span_buffer();

// Sectors one span of r's disk may hold: what the machine takes, within the
// buffer. 0 when there are no spans: none offered, no buffer, or a disk
// reached through CHS requests (which end at cylinder 1,023).
uint32_t span_limit(const DriveRecord& r);

// `count` sectors at `lba` from (into) span_buffer. -1 is success; any
// other value is the BIOS status.
int16_t write_span(DriveRecord& r, uint64_t lba, uint32_t count);
int16_t verify_span(DriveRecord& r, uint64_t lba, uint32_t count);
int16_t read_span(DriveRecord& r, uint64_t lba, uint32_t count);
