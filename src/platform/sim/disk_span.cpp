// Spans over the simulated disks: served sector by sector against the
// failure maps, counted and logged as one request. A span written in the
// background is served at its wait, from the buffer as it is then: a
// caller that changes it meanwhile writes what it changed.
#include "platform/disk_span.h"

#include <cstring>

#include "platform/sim/sim.h"

namespace {

uint32_t last_elapsed_us = 0;

// Fails when any of its sectors fails, or a failing group starts in it.
uint8_t serve(SimDisk& d, uint8_t function, uint64_t lba, uint32_t count, void* data)
{
    const bool write = function == 0x43;
    if (count == 0 || uint64_t(count) * d.bytes_per_sector > sim.span_bytes) return 0x01;
    if (lba >= d.sectors || count > d.sectors - lba) return 0x04;
    if (write && d.viewing) return 0x03;
    const auto& bad = write ? d.bad_write : d.bad_verify;
    for (auto it = bad.lower_bound(lba); it != bad.end() && it->first < lba + count; ++it) return it->second;
    auto group = d.failing_groups.lower_bound(lba);
    if (group != d.failing_groups.end() && *group < lba + count) return write ? 0xCC : 0x10;
    if (write) {
        sim_store_sectors(d, lba, count, static_cast<const uint8_t*>(data));
    } else if (function == 0x42) {
        sim_load_sectors(d, lba, count, static_cast<uint8_t*>(data));
    } else {
        // A verify reads into the caller's buffer and keeps nothing of it.
        std::memset(data, 0xA5, size_t(count) * d.bytes_per_sector);
    }
    return 0;
}

uint8_t span(uint8_t function, uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    SimDisk* d = sim_disk_for(drive);
    uint8_t status = d ? serve(*d, function, lba, count, data) : 0x01;
    last_elapsed_us = count * sim.span_us_per_sector;
    if (sim.log_requests) {
        SimRequest entry{};
        entry.in.dx = drive;
        entry.status = status;
        entry.span_function = function;
        entry.span_lba = lba;
        entry.span_count = count;
        sim.log.push_back(entry);
    }
    return status;
}

}

uint32_t disk_span_limit(uint8_t drive, uint32_t sector_bytes)
{
    SimDisk* d = sim_disk_for(drive);
    if (!d || sector_bytes == 0 || d->bytes_per_sector != sector_bytes) return 0;
    return sim.span_bytes / sector_bytes;
}

uint8_t disk_span_write(uint8_t drive, uint64_t lba, uint32_t count, const void* data)
{
    uint8_t status = disk_span_write_start(drive, lba, count, data);
    return status ? status : disk_span_wait();
}

uint8_t disk_span_write_start(uint8_t drive, uint64_t lba, uint32_t count, const void* data)
{
    if (sim.span_in_flight.active) return 0x01;
    sim.span_in_flight = {true, 0x43, drive, lba, count, data};
    return 0;
}

uint8_t disk_span_read_start(uint8_t drive, uint64_t lba, uint32_t count, void* data)
{
    if (sim.span_in_flight.active) return 0x01;
    sim.span_in_flight = {true, 0x42, drive, lba, count, data};
    return 0;
}

uint8_t disk_span_wait()
{
    auto& f = sim.span_in_flight;
    if (!f.active) return 0x01;
    f.active = false;
    return span(f.function, f.drive, f.lba, f.count, const_cast<void*>(f.data));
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
