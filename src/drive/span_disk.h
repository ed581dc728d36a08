// Spans: many whole groups written or verified in one request, where the
// machine offers it, from buffers allocated at start-up.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"

// Two, so that one is filled while the other is being written; 4 KiB
// aligned, so that direct I/O takes them as they are. nullptr when there
// was no memory for both (the passes then go group by group).
extern uint8_t* span_buffers[2];
constexpr uint32_t span_buffer_bytes = 32u << 20;

void open_span_buffer();
void close_span_buffer();

// Sectors one span of r's disk may hold: what the machine takes, within a
// buffer. 0 when there are no spans: none offered, no buffers, or a disk
// reached through CHS requests (which end at cylinder 1,023).
uint32_t span_limit(const DriveRecord& r);

// Starts writing `count` sectors at `lba` from `data`, one of the span
// buffers, which stays untouched until wait_span. -1 when it started (its
// outcome comes from wait_span); otherwise the BIOS status it got at once.
int16_t start_write_span(DriveRecord& r, uint64_t lba, uint32_t count, const uint8_t* data);
// The same, written before it returns: -1 success, or the BIOS status.
int16_t write_span(DriveRecord& r, uint64_t lba, uint32_t count, const uint8_t* data);
// Starts reading `count` sectors at `lba` into `data`, one of the span
// buffers, which is not looked at until wait_span; the same answers.
int16_t start_read_span(DriveRecord& r, uint64_t lba, uint32_t count, uint8_t* data);
// The started span's outcome once it has ended: -1 success, or the BIOS status.
int16_t wait_span();

// `count` sectors at `lba` verified into span_buffers[0]. -1 is success;
// any other value is the BIOS status.
int16_t verify_span(DriveRecord& r, uint64_t lba, uint32_t count);
int16_t read_span(DriveRecord& r, uint64_t lba, uint32_t count);
// The same into `data`, one of the span buffers.
int16_t read_span_into(DriveRecord& r, uint64_t lba, uint32_t count, uint8_t* data);
