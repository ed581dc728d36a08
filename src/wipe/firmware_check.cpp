/*
 * Collects evidence of whether an erase changed the disk. Before the erase, take_samples hashes
 * sectors spread over the range; start_firmware_check then resets the running state, and both read
 * functions pass what they read to check_sector. That looks for one 32-bit word repeated
 * throughout and for counted samples whose hash stayed the same. The samples and the state are
 * file-wide, so one check runs at a time and its sectors must arrive in ascending order.
 */
#include "wipe/firmware_check.h"

#include <algorithm>
#include <vector>

#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/memory.h"
#include "session/session.h"
#include "wipe/failures.h"

namespace {

constexpr uint32_t sample_count = 1024;

struct Sample {
    uint64_t lba;
    uint64_t hash;
    // An erase can leave such a sector as it was, so an equal hash would prove nothing. It also
    // stays false when the sector could not be read.
    bool counted;           // its content was not one byte repeated
};
// Ascending by lba, because take_samples walks the range stretch by stretch; the cursor in
// check_sector relies on that order.
std::vector<Sample> samples;

alignas(4096) uint8_t read_buffer[transfer_buffer_size];

size_t sector_bytes(const DriveRecord& r) { return 512u * size_t(r.sector_factor); }

// FNV-1a, folded: the sample is compared with itself, never with an adversary.
uint64_t sector_hash(const uint8_t* p, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ (h >> 29);
}

bool one_byte(const uint8_t* p, size_t n) { return std::all_of(p, p + n, [&](uint8_t b) { return b == p[0]; }); }

uint32_t word_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The read-back's running state.
struct ReadBack {
    // Starts true and can only turn false until the next start_firmware_check.
    bool uniform;           // every sector so far repeats `word`
    bool first;             // no sector read yet
    uint32_t word;
    size_t next_sample;
};
ReadBack read_back{};

void check_sector(WipeSession& ws, DriveRecord& r, uint64_t lba, const uint8_t* data)
{
    const size_t n = sector_bytes(r);
    if (read_back.first) {
        read_back.word = word_at(data);
        read_back.first = false;
    }
    if (read_back.uniform) {
        // Sectors are multiples of 512 bytes, so steps of four leave no remainder. After one
        // mismatch this scan is skipped for the rest of the read-back.
        for (size_t i = 0; i + 4 <= n; i += 4)
            if (word_at(data + i) != read_back.word) {
                read_back.uniform = false;
                break;
            }
    }
    while (read_back.next_sample < samples.size() && samples[read_back.next_sample].lba < lba) ++read_back.next_sample;
    // Here the sector was not sampled. The loop above has already passed samples whose sector
    // could not be read back, so a gap does not hold up the later ones.
    if (read_back.next_sample >= samples.size() || samples[read_back.next_sample].lba != lba) return;
    const Sample& s = samples[read_back.next_sample++];
    if (s.counted && sector_hash(data, n) == s.hash) {
        ++ws.firmware.samples_unchanged;
        record_failure(ws, r, lba, pass_verify);
    }
}

void check_all(WipeSession& ws, DriveRecord& r, uint64_t lba, uint64_t count, const uint8_t* data)
{
    const size_t n = sector_bytes(r);
    for (uint64_t k = 0; k < count; ++k) check_sector(ws, r, lba + k, data + k * n);
}

}

void take_samples(WipeSession& ws, DriveRecord& r)
{
    samples.clear();
    far_address(read_buffer, sizeof read_buffer);
    const uint64_t start = ws.destination_start, d = ws.destination_finish - start;
    const uint64_t n = d < sample_count ? d : sample_count;
    const size_t bytes = sector_bytes(r);
    uint32_t jitter = 0x9E3779B9;
    for (uint64_t i = 0; i < n; ++i) {
        // One sector somewhere in each of n equal stretches of the range.
        uint64_t from = start + d * i / n, to = start + d * (i + 1) / n;
        // The fixed starting value makes the same range give the same sample. The low bits of such
        // a generator repeat after short periods, so the choice below drops eight of them.
        jitter = jitter * 1664525u + 1013904223u;
        uint64_t lba = from + (to > from ? (jitter >> 8) % (to - from) : 0);
        Sample s{lba, 0, false};
        // An unreadable sector proves nothing either way; the read-back lists it.
        if (read_sectors(r, lba, 1, read_buffer, sizeof read_buffer) == disk_ok && !one_byte(read_buffer, bytes)) {
            s.hash = sector_hash(read_buffer, bytes);
            s.counted = true;
            ++ws.firmware.samples_counted;
        }
        samples.push_back(s);
    }
    ws.firmware.samples = uint32_t(samples.size());
}

void start_firmware_check(WipeSession& ws)
{
    read_back = ReadBack{true, true, 0, 0};
    ws.firmware.samples_unchanged = 0;
}

int16_t firmware_check_sectors(WipeSession& ws, DriveRecord& r, uint64_t lba, uint64_t count)
{
    // The count fits in 8 bits: prepare_range allows at most 64 sectors a transfer.
    int16_t status = read_sectors(r, lba, uint8_t(count), read_buffer, sizeof read_buffer);
    if (status == disk_ok) check_all(ws, r, lba, count, read_buffer);
    return status;
}

int16_t firmware_check_span(WipeSession& ws, DriveRecord& r, uint64_t lba, uint32_t count)
{
    int16_t status = read_span(r, lba, count);
    if (status == disk_ok) check_all(ws, r, lba, count, span_buffers[0]);
    return status;
}

// Sectors that fail to read never reach check_sector, so this can be true with nothing checked;
// firmware_verify_pass looks at the error count before it.
bool read_back_uniform() { return read_back.uniform; }
uint32_t read_back_word() { return read_back.word; }
