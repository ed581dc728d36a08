/*
 * Sizes a disk, reads it in spans and words the progress. Both read paths try a whole span first
 * and fall back to read_alone, which finds the bad sectors one at a time. The split read passes
 * its state through the single flag started, so each start_range_read needs its finish_range_read,
 * with the same arguments, before the next start.
 */
#include "drive/range_read.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "drive/drive_record.h"
#include "platform/disk_span.h"

DiskSize disk_size(uint8_t drive)
{
    DriveRecord r{};
    probe_drive(r, drive - 0x80);
    // Only a disk that answered the extended query gets a size; the 512 keeps sector_bytes nonzero
    // for callers that divide by it.
    if (r.access_mode != 1 || r.sector_factor <= 0) return {0, 512};
    return {record_total_sectors(r), 512u * uint32_t(r.sector_factor)};
}

uint32_t span_sectors(uint8_t drive, uint32_t sector_bytes, uint32_t buffer_bytes)
{
    uint32_t limit = disk_span_limit(drive, sector_bytes);
    uint32_t fits = buffer_bytes / sector_bytes;
    // A limit of 0 sets no bound of its own. A 1 MiB buffer holds 256 sectors of 4096 bytes, and a
    // limit of 128 lowers that to 128. As the result is at least 1, the buffer must hold one
    // sector.
    if (limit == 0 || limit > fits) limit = fits;
    return limit ? limit : 1;
}

namespace {

bool started = false;   // a span read is in flight

// The sectors of a span that failed, one by one.
uint32_t read_alone(uint8_t drive, uint64_t lba, uint32_t count, uint32_t sector_bytes, uint8_t* data,
                    SectorRanges& unreadable)
{
    uint32_t failed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* sector = data + size_t(k) * sector_bytes;
        // A span of one sector has just failed as a whole, so it is not read again.
        if (count > 1 && disk_span_read(drive, lba + k, 1, sector) == 0) continue;
        std::memset(sector, 0, sector_bytes);
        add_sector(unreadable, lba + k);
        ++failed;
    }
    return failed;
}

}

uint32_t read_range(uint8_t drive, uint64_t lba, uint32_t count, uint32_t sector_bytes, uint8_t* data,
                    SectorRanges& unreadable)
{
    if (disk_span_read(drive, lba, count, data) == 0) return 0;
    return read_alone(drive, lba, count, sector_bytes, data, unreadable);
}

void start_range_read(uint8_t drive, uint64_t lba, uint32_t count, uint8_t* data)
{
    // A failed start is not reported here; finish_range_read sees the flag clear and reads the
    // span itself.
    started = disk_span_read_start(drive, lba, count, data) == 0;
}

uint32_t finish_range_read(uint8_t drive, uint64_t lba, uint32_t count, uint32_t sector_bytes, uint8_t* data,
                           SectorRanges& unreadable)
{
    bool was_started = started;
    // Cleared before waiting, so a finish without a new start does not wait for a span that has
    // already ended.
    started = false;
    if (was_started && disk_span_wait() == 0) return 0;
    if (!was_started && disk_span_read(drive, lba, count, data) == 0) return 0;
    return read_alone(drive, lba, count, sector_bytes, data, unreadable);
}

std::string progress_text(uint64_t done, uint64_t total, uint32_t sector_bytes, uint64_t elapsed_ms)
{
    unsigned percent = total ? unsigned(done * 100 / total) : 100;
    double seconds = double(elapsed_ms) / 1000.0;
    double rate = seconds > 0 ? double(done) * sector_bytes / seconds / 1e6 : 0.0;
    char line[96];
    if (done == 0 || seconds <= 0) {
        std::snprintf(line, sizeof line, "\r  %3u%%", percent);
    } else {
        // Assumes the average speed so far holds: 300 of 1000 sectors in 6 seconds leaves 700 × 6
        // / 300 = 14 seconds. done must not exceed total, or the unsigned difference wraps.
        uint64_t left = uint64_t(double(total - done) * seconds / double(done));
        std::snprintf(line, sizeof line, "\r  %3u%%  %.1f MB/s  %" PRIu64 ":%02" PRIu64 ":%02" PRIu64 " left ", percent,
                      rate, left / 3600, left / 60 % 60, left % 60);
    }
    return line;
}
