// Making what was written to a disk durable now, rather than at the next
// wait for the operator, for a caller that reads it back at once.
#pragma once
#include <cstdint>

// 0 when every write to the disk of `drive` is on stable storage;
// otherwise the BIOS status of a failed write (CCh), as every later
// request of that disk then gets.
uint8_t disk_sync(uint8_t drive);
