// Spans: many consecutive sectors of a BIOS drive written or verified from
// one flat buffer in one request. Int 13h has no such request; a machine
// that can do it offers it here, so that a pass is bound by the disk's
// bandwidth and not by the latency of 64-sector requests.
#pragma once
#include <cstdint>

// Sectors a span of drive `drive` may hold when its sectors are
// `sector_bytes` long; 0 when the machine offers no spans for it (or its
// sectors are of another size).
uint32_t disk_span_limit(uint8_t drive, uint32_t sector_bytes);

// `count` sectors at `lba`, from `data` (written) or into it (verified:
// read from the medium and dropped). `data` holds count × sector_bytes and
// starts on a 4 KiB boundary. 0 is success; any other value is the BIOS
// status the same sectors would get from int 13h.
uint8_t disk_span_write(uint8_t drive, uint64_t lba, uint32_t count, const void* data);
uint8_t disk_span_verify(uint8_t drive, uint64_t lba, uint32_t count, void* data);

// `count` sectors at `lba` read into `data`, as above.
uint8_t disk_span_read(uint8_t drive, uint64_t lba, uint32_t count, void* data);

// A span write that goes on while the caller does something else, as a
// bus-master transfer does; at most one is in flight. 0 when it started:
// `data` must then stay as it is until disk_span_wait. Otherwise the status
// it got at once, and nothing is in flight. Counted and logged as one request.
uint8_t disk_span_write_start(uint8_t drive, uint64_t lba, uint32_t count, const void* data);
// A span read that goes on in the same way, into `data`, which is not to
// be looked at until disk_span_wait; at most one span of either kind is in
// flight.
uint8_t disk_span_read_start(uint8_t drive, uint64_t lba, uint32_t count, void* data);
// Once the span in flight has ended, its status (0 success); 01h when
// none was in flight.
uint8_t disk_span_wait();

// Microseconds the last span request took on the disk, not counting the
// time its caller spent before waiting for it.
uint32_t disk_span_elapsed_us();
