// The open disks, shared by the list (disk_list.cpp) and int 13h (disk.cpp).
#pragma once
#include <string>
#include <vector>

#include "platform/linux/linux_disks.h"

std::vector<LinuxDisk>& disk_table();
// Adds the whole disks listed in `sys_block`, opened as `dev`/name; those
// that cannot be opened go into the report.
void open_discovered(const std::string& sys_block, const std::string& dev);
// Makes what was written to `d` durable; the errno of its first failed
// flush (then every later read or write of it fails), or 0.
int linux_disk_flush(LinuxDisk& d);
// Reads a file of /sys whole (at most 4 KiB); false when it cannot be read.
bool read_small_file(const std::string& path, std::string& contents);
// File descriptor of VELQOR_DISK_LOG, or -1.
extern int disk_log_fd;
// One pwrite or pread of `count` sectors at `lba` with `data` (aligned for
// direct I/O), inside the disk and with no failed flush behind it: EINTR and
// short counts done, a device refusing direct I/O taken on buffered, a write
// that reaches the last sector flushed. 0, or the BIOS status for the errno.
uint8_t linux_disk_move(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data);
