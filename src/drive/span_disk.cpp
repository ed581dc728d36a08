#include "drive/span_disk.h"

#include "drive/bios_disk.h"
#include "platform/disk_span.h"
#include "platform/dos.h"

uint8_t* span_buffer = nullptr;

void open_span_buffer()
{
    if (!span_buffer) span_buffer = static_cast<uint8_t*>(dos_alloc(span_buffer_bytes));
}

void close_span_buffer()
{
    dos_free(span_buffer);
    span_buffer = nullptr;
}

uint32_t span_limit(const DriveRecord& r)
{
    if (!span_buffer || r.access_mode != 1 || r.sector_factor <= 0) return 0;
    uint32_t sector_bytes = 512u * uint32_t(r.sector_factor);
    uint32_t limit = disk_span_limit(uint8_t(r.bios_drive), sector_bytes);
    return limit < span_buffer_bytes / sector_bytes ? limit : span_buffer_bytes / sector_bytes;
}

int16_t write_span(DriveRecord& r, uint64_t lba, uint32_t count)
{
    uint8_t status = disk_span_write(uint8_t(r.bios_drive), lba, count, span_buffer);
    return status == 0 ? disk_ok : status;
}

int16_t verify_span(DriveRecord& r, uint64_t lba, uint32_t count)
{
    uint8_t status = disk_span_verify(uint8_t(r.bios_drive), lba, count, span_buffer);
    return status == 0 ? disk_ok : status;
}

int16_t read_span(DriveRecord& r, uint64_t lba, uint32_t count)
{
    uint8_t status = disk_span_read(uint8_t(r.bios_drive), lba, count, span_buffer);
    return status == 0 ? disk_ok : status;
}
