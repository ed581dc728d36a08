// The Linux machine's disks, as the rest of the Linux machine sees them.
#pragma once
#include <cstdint>
#include <string>

// Opens the disks of VELQOR_DISKS (or those /sys/block lists when it is
// unset). 0 when ready; otherwise the exit status (2), with one line in
// `error` naming the entry and why.
int linux_disks_open(std::string& error);
// Flushes and closes every disk; safe to call twice.
void linux_disks_close();
// Lines for standard error at exit: disks left out and why, failed flushes.
std::string linux_disks_report();

// Makes every disk written since the last flush durable (fdatasync). Called
// before the program waits for the operator.
void linux_disks_flush();

// Counts disk requests; the keyboard answers at once when it moved since
// its last poll.
extern uint64_t linux_disk_requests;

struct LinuxDisk {
    std::string path;       // as listed
    int fd;                 // open read-write, held exclusively
    bool block_device;
    uint64_t size_bytes;
    uint32_t sector_bytes;  // logical sector size
    bool removable;
};
int linux_disk_count();
const LinuxDisk& linux_disk(int index);     // index 0 is BIOS drive 80h
