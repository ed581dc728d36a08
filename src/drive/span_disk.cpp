/*
 * Passes requests for many sectors to the platform's span calls and owns the two buffers they use.
 * open_span_buffer has to succeed first, since span_limit answers 0 without buffers. A start
 * function only begins a request, and wait_span collects its result; the others give the final
 * result themselves.
 */
#include "drive/span_disk.h"

#include "drive/bios_disk.h"
#include "platform/disk_span.h"
#include "platform/dos.h"

uint8_t* span_buffers[2] = {nullptr, nullptr};

void open_span_buffer()
{
    if (span_buffers[0]) return;
    auto* a = static_cast<uint8_t*>(dos_alloc(span_buffer_bytes));
    auto* b = a ? static_cast<uint8_t*>(dos_alloc(span_buffer_bytes)) : nullptr;
    // Both buffers or neither: when the second cannot be had the first is given back, and testing
    // span_buffers[0] is then enough everywhere.
    if (!b) {
        dos_free(a);
        return;
    }
    span_buffers[0] = a;
    span_buffers[1] = b;
}

void close_span_buffer()
{
    // Taken by reference, so the array itself is cleared and a later open_span_buffer allocates
    // again.
    for (uint8_t*& b : span_buffers) {
        dos_free(b);
        b = nullptr;
    }
}

uint32_t span_limit(const DriveRecord& r)
{
    if (!span_buffers[0] || r.access_mode != 1 || r.sector_factor <= 0) return 0;
    uint32_t sector_bytes = 512u * uint32_t(r.sector_factor);
    uint32_t limit = disk_span_limit(uint8_t(r.bios_drive), sector_bytes);
    // The smaller of the two limits: with a factor of 8, sectors have 4096 bytes and a buffer
    // holds 8192 of them.
    return limit < span_buffer_bytes / sector_bytes ? limit : span_buffer_bytes / sector_bytes;
}

namespace {

// The platform reports success as 0, the callers expect disk_ok; error codes pass unchanged.
int16_t outcome(uint8_t status) { return status == 0 ? disk_ok : status; }

}

int16_t start_write_span(DriveRecord& r, uint64_t lba, uint32_t count, const uint8_t* data)
{
    return outcome(disk_span_write_start(uint8_t(r.bios_drive), lba, count, data));
}

int16_t write_span(DriveRecord& r, uint64_t lba, uint32_t count, const uint8_t* data)
{
    return outcome(disk_span_write(uint8_t(r.bios_drive), lba, count, data));
}

int16_t start_read_span(DriveRecord& r, uint64_t lba, uint32_t count, uint8_t* data)
{
    return outcome(disk_span_read_start(uint8_t(r.bios_drive), lba, count, data));
}

int16_t wait_span() { return outcome(disk_span_wait()); }

int16_t verify_span(DriveRecord& r, uint64_t lba, uint32_t count)
{
    return outcome(disk_span_verify(uint8_t(r.bios_drive), lba, count, span_buffers[0]));
}

int16_t read_span(DriveRecord& r, uint64_t lba, uint32_t count) { return read_span_into(r, lba, count, span_buffers[0]); }

int16_t read_span_into(DriveRecord& r, uint64_t lba, uint32_t count, uint8_t* data)
{
    return outcome(disk_span_read(uint8_t(r.bios_drive), lba, count, data));
}
