// Spans over the Linux disks: one pwrite or pread each, as the int 13h
// requests are, only longer.
#include "platform/disk_span.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/linux/disk_table.h"
#include "platform/linux/linux_disks.h"

namespace {

// On a loop device with direct I/O over this kind of machine's disk, one
// 4 MiB request at a time comes as close as anything to 1 MiB requests
// with 32 in flight; a longer span would only make the stop checks rarer.
constexpr uint32_t span_bytes = 4u << 20;

uint32_t last_elapsed_us = 0;

uint64_t now_us()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

LinuxDisk* disk_for(uint8_t drive)
{
    auto& table = disk_table();
    size_t i = size_t(drive) - 0x80;
    if (drive < 0x80 || i >= table.size()) return nullptr;
    return &table[i];
}

void log_span(uint8_t function, uint8_t drive, uint64_t lba, uint32_t count, uint8_t status)
{
    char line[120];
    int n = std::snprintf(line, sizeof line, "span %02Xh drive %02Xh lba %llu count %u status %02Xh\n", function, drive,
                          static_cast<unsigned long long>(lba), count, status);
    // A debugging aid: a log that cannot be written does not stop the disk.
    if (n > 0 && write(disk_log_fd, line, size_t(n)) < 0) {}
}

uint8_t span(uint8_t function, uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    // A span is a disk request: the stop check after it must not wait.
    ++linux_disk_requests;
    uint64_t began = now_us();
    bool write = function == 0x43;
    uint8_t status = 0x01;
    LinuxDisk* d = disk_for(drive);
    if (d && count > 0 && uint64_t(count) * d->sector_bytes <= span_bytes) {
        uint64_t total = d->size_bytes / d->sector_bytes;
        if (lba >= total || count > total - lba)
            status = 0x04;
        else if (d->flush_error)
            status = disk_status_for_errno(d->flush_error, write);
        else
            status = linux_disk_move(*d, write, lba, count, data);
    }
    last_elapsed_us = uint32_t(std::min<uint64_t>(now_us() - began, UINT32_MAX));
    if (disk_log_fd >= 0) log_span(function, drive, lba, count, status);
    return status;
}

}

uint32_t disk_span_limit(uint8_t drive, uint32_t sector_bytes)
{
    LinuxDisk* d = disk_for(drive);
    if (!d || sector_bytes == 0 || d->sector_bytes != sector_bytes) return 0;
    return span_bytes / sector_bytes;
}

uint8_t disk_span_write(uint8_t drive, uint64_t lba, uint32_t count, const void* data)
{
    return span(0x43, drive, lba, count, const_cast<void*>(data));
}

uint8_t disk_span_verify(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    return span(0x44, drive, lba, count, data);
}

uint32_t disk_span_elapsed_us() { return last_elapsed_us; }
