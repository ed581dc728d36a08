#include "wipe/compare.h"

#include <cstring>

#include "drive/bios_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/memory.h"
#include "session/session.h"
#include "wipe/failures.h"
#include "wipe/fill.h"
#include "wipe/random_fill.h"

namespace {

// The generator's state and the buffer's contents at the start of the last
// overwrite pass: with them the comparison makes the very same groups.
struct PassSource {
    uint32_t random_state;
    uint8_t buffer[transfer_buffer_size];
};
PassSource source{};

// Page-aligned, so that direct I/O reads into it as it is.
alignas(4096) uint8_t read_buffer[transfer_buffer_size];

size_t sector_bytes(const DriveRecord& r) { return 512u * size_t(r.sector_factor); }

}

void keep_pass_source()
{
    source.random_state = random_state;
    std::memcpy(source.buffer, transfer_buffer, transfer_buffer_size);
}

void start_comparison()
{
    random_state = source.random_state;
    std::memcpy(transfer_buffer, source.buffer, transfer_buffer_size);
    // Its address is known from the start, whatever part of it a request names.
    far_address(read_buffer, sizeof read_buffer);
}

int16_t compare_sectors(DriveRecord& r, uint64_t lba, uint64_t count, uint64_t first)
{
    const size_t bytes = sector_bytes(r);
    const size_t offset = size_t(lba - first) * bytes;
    int16_t status = read_sectors(r, lba, uint8_t(count), read_buffer + offset, uint32_t(transfer_buffer_size - offset));
    if (status != disk_ok) return status;
    return std::memcmp(read_buffer + offset, transfer_buffer + offset, size_t(count) * bytes) == 0 ? disk_ok
                                                                                                  : disk_miscompare;
}

void compare_span(WipeSession& ws, DriveRecord& r, uint64_t lba, uint32_t groups, const uint8_t* read)
{
    const uint64_t per = uint64_t(ws.sectors_per_transfer);
    const size_t bytes = sector_bytes(r);
    for (uint32_t k = 0; k < groups; ++k) {
        const uint64_t at = lba + k * per;
        const uint8_t* group = read + size_t(k * per) * bytes;
        prepare_transfer(ws, at, r.sector_factor);
        if (std::memcmp(group, transfer_buffer, size_t(per) * bytes) == 0) continue;
        for (uint64_t s = 0; s < per; ++s)
            if (std::memcmp(group + s * bytes, transfer_buffer + s * bytes, bytes) != 0)
                record_failure(ws, r, at + s, pass_compare);
    }
}
