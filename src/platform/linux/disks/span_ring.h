// Spans with many requests in flight: a span of a disk opened for direct
// I/O goes out as pieces of 1 MiB, all submitted at once through io_uring,
// so that the disk sees the queue it needs to reach its speed (a loop
// device, an NVMe disk, a RAID controller). One span is in flight at a time.
#pragma once
#include <cstdint>

#include "platform/linux/disks/disk.h"

struct LinuxDisk;

// Pieces of one request each, and how many a span may hold.
constexpr uint32_t ring_piece_bytes = 1u << 20;
constexpr uint32_t ring_pieces = 32;

// True when the ring is set up (at the first call); false where the kernel
// or a sandbox refuses io_uring: then spans go as one request each, and
// the reason is told once on leaving.
bool span_ring_ready();

// Sends the span's pieces; nothing is waited for. False when not one could
// be sent: nothing is then in flight, and the caller moves the span itself.
bool span_ring_start(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data);

// Waits for every piece of the span in flight. Its outcome as linux_disk_io
// gives it: a short piece finished, a refusal of direct I/O taken on
// buffered, a write that reaches the last sector flushed.
DiskOutcome span_ring_wait();
