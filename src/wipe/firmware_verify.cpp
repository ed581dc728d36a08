// The sample before the firmware's erase and the read-back after it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/cp437.h"
#include "platform/memory.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "wipe/failures.h"
#include "wipe/firmware_erase.h"
#include "wipe/group_pass.h"
#include "wipe/pass_loop.h"
#include "wipe/passes.h"
#include "wipe/progress.h"

namespace {

constexpr uint32_t sample_count = 1024;

constexpr auto completed_ok = "Terminado OK."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;

struct Sample {
    uint64_t lba;
    uint64_t hash;
    bool counted;           // its content was not one byte repeated
};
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
    bool uniform;           // every sector so far repeats `word`
    bool first;             // no sector read yet
    uint32_t word;
    size_t next_sample;
};
ReadBack read_back{};

void check_sector(DriveRecord& r, uint64_t lba, const uint8_t* data)
{
    const size_t n = sector_bytes(r);
    if (read_back.first) {
        read_back.word = word_at(data);
        read_back.first = false;
    }
    if (read_back.uniform) {
        for (size_t i = 0; i + 4 <= n; i += 4)
            if (word_at(data + i) != read_back.word) {
                read_back.uniform = false;
                break;
            }
    }
    while (read_back.next_sample < samples.size() && samples[read_back.next_sample].lba < lba) ++read_back.next_sample;
    if (read_back.next_sample >= samples.size() || samples[read_back.next_sample].lba != lba) return;
    const Sample& s = samples[read_back.next_sample++];
    if (s.counted && sector_hash(data, n) == s.hash) {
        ++session.firmware.samples_unchanged;
        record_failure(r, lba, pass_verify);
    }
}

void sector_failed(DriveRecord& r, uint64_t lba)
{
    read_back.uniform = false;
    record_failure(r, lba, pass_verify);
}

// `count` sectors at `lba` read and checked; a request that fails is done
// again sector by sector, so that each unreadable sector is listed.
void read_chunk(DriveRecord& r, uint64_t lba, uint64_t count, bool span)
{
    const size_t n = sector_bytes(r);
    int16_t status = span ? read_span(r, lba, uint32_t(count))
                          : read_sectors(r, lba, uint8_t(count), read_buffer, sizeof read_buffer);
    const uint8_t* data = span ? span_buffers[0] : read_buffer;
    if (status == disk_ok) {
        for (uint64_t k = 0; k < count; ++k) check_sector(r, lba + k, data + k * n);
        return;
    }
    for (uint64_t k = 0; k < count; ++k) {
        if (read_sectors(r, lba + k, 1, read_buffer, sizeof read_buffer) == disk_ok) check_sector(r, lba + k, read_buffer);
        else sector_failed(r, lba + k);
    }
}

}

bool firmware_prepare(DriveRecord& r)
{
    samples.clear();
    if (!prepare_range(r)) return false;
    far_address(read_buffer, sizeof read_buffer);
    const uint64_t start = session.destination_start, d = session.destination_finish - start;
    const uint64_t n = d < sample_count ? d : sample_count;
    const size_t bytes = sector_bytes(r);
    uint32_t jitter = 0x9E3779B9;
    for (uint64_t i = 0; i < n; ++i) {
        // One sector somewhere in each of n equal stretches of the range.
        uint64_t from = start + d * i / n, to = start + d * (i + 1) / n;
        jitter = jitter * 1664525u + 1013904223u;
        uint64_t lba = from + (to > from ? (jitter >> 8) % (to - from) : 0);
        Sample s{lba, 0, false};
        // An unreadable sector proves nothing either way; the read-back lists it.
        if (read_sectors(r, lba, 1, read_buffer, sizeof read_buffer) == disk_ok && !one_byte(read_buffer, bytes)) {
            s.hash = sector_hash(read_buffer, bytes);
            s.counted = true;
            ++session.firmware.samples_counted;
        }
        samples.push_back(s);
    }
    session.firmware.samples = uint32_t(samples.size());
    return true;
}

int16_t firmware_verify_pass(DriveRecord& r)
{
    session.pass_index = 1;
    show_pass_status(verify_texts.name);
    draw_progress_window();
    console_attribute(color_desktop);
    console_goto(65, 23);
    console_printf("2 of 2   ");

    const uint64_t start = session.destination_start, finish = session.destination_finish, d = finish - start;
    const uint64_t per = uint64_t(session.sectors_per_transfer);
    const uint32_t limit = span_limit(r);
    const uint64_t chunk = limit >= per ? limit / per * per : per;
    const bool span = limit >= per;
    read_back = ReadBack{true, true, 0, 0};
    session.firmware.samples_unchanged = 0;
    uint64_t& at = session.current_sector;
    for (at = start; at < finish;) {
        uint64_t count = std::min(span ? chunk : per, finish - at);
        read_chunk(r, at, count, span);
        at += count;
        update_progress(d + (at - start), 2 * d);
        if (stop_check(verify_texts)) {
            session.firmware.check = check_stopped;
            return pass_stopped;
        }
    }

    FirmwareFacts& f = session.firmware;
    if (session.errors.error_count > 0) f.check = check_failed;
    else if (read_back.uniform) f.check = check_one_pattern;
    else if (f.samples_counted > 0 && f.samples_unchanged == 0) f.check = check_samples_changed;
    else f.check = check_failed;
    f.pattern = read_back.word;
    session.method_end = method_completed;
    show_message(f.check == check_failed ? completed_with_errors.c_str() : completed_ok.c_str());
    return pass_completed;
}
