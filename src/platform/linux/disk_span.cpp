// Spans over the Linux disks: one pwrite or pread each, as the int 13h
// requests are, only longer.
#include "platform/disk_span.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/linux/disk.h"
#include "platform/linux/disk_list.h"
#include "platform/linux/disk_log.h"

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

uint8_t span(uint8_t function, uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    // A span is a disk request: the stop check after it must not wait.
    ++linux_disk_requests;
    uint64_t began = now_us();
    bool write = function == 0x43;
    DiskOutcome out{0x01};
    LinuxDisk* d = linux_disk_for(drive);
    if (d && count > 0 && uint64_t(count) * d->sector_bytes <= span_bytes) {
        uint64_t total = d->size_bytes / d->sector_bytes;
        if (lba >= total || count > total - lba)
            out = {0x04};
        else if (d->flush_error)
            out = {disk_status_for_errno(d->flush_error, write), d->flush_error};
        else
            out = linux_disk_move(*d, write, lba, count, data);
    }
    last_elapsed_us = uint32_t(std::min<uint64_t>(now_us() - began, UINT32_MAX));
    disk_log_request(function, drive, lba, count, out.status, out.err, "span");
    return out.status;
}

}

uint32_t disk_span_limit(uint8_t drive, uint32_t sector_bytes)
{
    LinuxDisk* d = linux_disk_for(drive);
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

uint8_t disk_span_read(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    return span(0x42, drive, lba, count, data);
}

uint32_t disk_span_elapsed_us() { return last_elapsed_us; }
