// int 13h over the Linux disks (bios_disk in platform/bios.h), and what of
// it the rest of the Linux machine and the tests need.
#pragma once
#include <cstdint>

// Counts disk requests, spans too: the input polls tell from it how long
// the disks have been idle.
extern uint64_t linux_disk_requests;

// The CHS geometry int 13h 08h reports: the LBA-assisted translation.
struct LbaAssistedGeometry {
    uint16_t cylinders;     // 1 to 1024
    uint16_t heads;         // 16, 32, 64, 128 or 255
    uint8_t sectors;        // 63
};
LbaAssistedGeometry lba_assisted_geometry(uint64_t total_sectors);

// The BIOS status for a failed system call (errno `err`) of a read or write.
uint8_t disk_status_for_errno(int err, bool write);

// A request's status, and the errno that decided it: 0 when no system call failed.
struct DiskOutcome {
    uint8_t status;
    int err = 0;
};

// One pwrite or pread of `count` sectors at `lba` with `data` (aligned for
// direct I/O), inside the disk and with no failed flush behind it: EINTR and
// short counts done, a device refusing direct I/O taken on buffered, a write
// that reaches the last sector flushed. The int 13h transfers and the spans
// both go through it.
struct LinuxDisk;
// The disk of BIOS drive `drive` (80h the first), or nullptr.
LinuxDisk* linux_disk_for(uint8_t drive);
// Status 0 when `count` sectors at `lba` may go to the disk; otherwise the
// refusal: 01h for none, 04h past its end, a failed flush's status after one.
DiskOutcome linux_disk_admit(const LinuxDisk& d, bool write, uint64_t lba, uint32_t count);
DiskOutcome linux_disk_move(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data);
// linux_disk_move in two: what a write marks on the disk and tells the
// signal handlers, done on the main thread before the write goes out; and
// the system calls, which the span writer's thread makes. linux_disk_io
// changes only `d` (direct, written, flush_error) and the exit report.
void linux_disk_note_write(LinuxDisk& d);
DiskOutcome linux_disk_io(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data);
