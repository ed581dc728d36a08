#include "verify/verify_check.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/tool.h"

namespace {

constexpr uint32_t buffer_bytes = 4u << 20;
// The passes fill a buffer of this size with the pattern and write it
// group after group.
constexpr uint32_t group_bytes = 32768;

uint64_t next_random(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Buffers {
    uint8_t* data = nullptr;
    uint8_t* other = nullptr;
    ~Buffers()
    {
        dos_free(data);
        dos_free(other);
    }
};

// Progress shown at most five times a second.
struct Progress {
    bool shown = tool_error_is_terminal();
    uint64_t began = tool_clock_ms(), last = 0;
};

void show_progress(Progress& p, uint64_t done, uint64_t total, uint32_t sector_bytes, bool end)
{
    if (!p.shown) return;
    uint64_t now = tool_clock_ms();
    if (!end && now - p.last < 200) return;
    p.last = now;
    tool_err(progress_text(done, total, sector_bytes, now - p.began) + (end ? "\n" : ""));
}

}

std::vector<uint64_t> sample_sectors(uint64_t total, uint64_t count, uint64_t seed)
{
    std::vector<uint64_t> sectors;
    if (count >= total) {
        sectors.resize(size_t(total));
        for (uint64_t i = 0; i < total; ++i) sectors[size_t(i)] = i;
        return sectors;
    }
    uint64_t state = seed;
    sectors.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t first = uint64_t((unsigned __int128)total * i / count);
        uint64_t end = uint64_t((unsigned __int128)total * (i + 1) / count);
        sectors.push_back(first + next_random(state) % (end - first));
    }
    return sectors;
}

std::vector<uint8_t> expected_group(const VerifyPlan& plan)
{
    std::vector<uint8_t> group(std::max(group_bytes, plan.size.sector_bytes));
    if (plan.expect == expect_text)
        for (size_t at = 0; at < group.size(); ++at) group[at] = uint8_t(plan.text[at % plan.text.size()]);
    else
        std::memset(group.data(), plan.byte, group.size());
    return group;
}

bool sector_matches(const VerifyPlan& plan, const std::vector<uint8_t>& group, const uint8_t* sector, uint64_t lba)
{
    uint32_t bytes = plan.size.sector_bytes;
    if (std::memcmp(sector, group.data(), bytes) == 0) return true;
    if (plan.expect != expect_text) return false;
    uint64_t per_group = std::max<uint64_t>(1, group_bytes / bytes);
    size_t at = size_t(lba % per_group) * bytes;
    return at + bytes <= group.size() && std::memcmp(sector, group.data() + at, bytes) == 0;
}

VerifyResult run_verify(const VerifyPlan& plan)
{
    VerifyResult result;
    const uint32_t bytes = plan.size.sector_bytes;
    const bool two_disks = plan.expect == expect_same_as;
    // Two buffers: with a pattern, one is read while the other is checked;
    // with two disks, both are read at once.
    Buffers b;
    b.data = static_cast<uint8_t*>(dos_alloc(buffer_bytes));
    b.other = static_cast<uint8_t*>(dos_alloc(buffer_bytes));
    if (!b.data || !b.other) {
        result.stop_signal = -1;
        return result;
    }
    uint32_t span = span_sectors(plan.drive, bytes, buffer_bytes);
    if (two_disks) span = std::min(span, span_sectors(plan.other, bytes, buffer_bytes));
    const uint64_t total = plan.sample ? plan.sectors.size() : plan.size.sectors;
    Progress progress;
    const std::vector<uint8_t> group = expected_group(plan);
    const uint64_t per_group = std::max<uint64_t>(1, group_bytes / bytes);
    // The span that starts at entry `done` (a sector, or a place in the sample).
    auto span_at = [&](uint64_t done, uint64_t& lba, uint32_t& count) {
        lba = plan.sample ? plan.sectors[size_t(done)] : done;
        count = plan.sample ? 1 : uint32_t(std::min<uint64_t>(span, total - done));
    };
    uint8_t* current = b.data;
    uint8_t* next = b.other;    // a pattern's read ahead goes here

    uint64_t done = 0;
    uint64_t lba = 0;
    uint32_t count = 0;
    if (!two_disks && total > 0) {
        span_at(0, lba, count);
        start_range_read(plan.drive, lba, count, current);
    }
    while (done < total) {
        span_at(done, lba, count);
        uint32_t failed = 0, other_failed = 0;
        if (two_disks) {
            start_range_read(plan.other, lba, count, b.other);
            failed = read_range(plan.drive, lba, count, bytes, current, result.unreadable);
            other_failed = finish_range_read(plan.other, lba, count, bytes, b.other, result.other_unreadable);
        } else {
            failed = finish_range_read(plan.drive, lba, count, bytes, current, result.unreadable);
        }
        int stop = tool_stop_signal();
        if (!two_disks && !stop && done + count < total) {
            uint64_t next_lba;
            uint32_t next_count;
            span_at(done + count, next_lba, next_count);
            start_range_read(plan.drive, next_lba, next_count, next);
        }
        // The common case of a good disk: one comparison for the span, or
        // one a group where it starts on a group.
        bool same = failed == 0 && other_failed == 0;
        if (same && two_disks) {
            same = std::memcmp(current, b.other, size_t(count) * bytes) == 0;
        } else if (same) {
            same = lba % per_group == 0 && count % per_group == 0;
            for (uint32_t k = 0; k < count && same; k += uint32_t(per_group))
                same = std::memcmp(current + size_t(k) * bytes, group.data(), size_t(per_group) * bytes) == 0;
        }
        for (uint32_t k = 0; k < count && !same; ++k) {
            uint64_t s = lba + k;
            const uint8_t* sector = current + size_t(k) * bytes;
            if (failed && holds_sector(result.unreadable, s)) continue;
            if (other_failed && holds_sector(result.other_unreadable, s)) continue;
            bool fine = two_disks ? std::memcmp(sector, b.other + size_t(k) * bytes, bytes) == 0
                                  : sector_matches(plan, group, sector, s);
            if (!fine) add_sector(result.differ, s);
        }
        done += count;
        result.checked += count;
        if (!two_disks) std::swap(current, next);
        show_progress(progress, done, total, bytes, false);
        if (stop && done < total) {
            result.stop_signal = stop;
            break;
        }
    }
    show_progress(progress, done, total, bytes, true);
    return result;
}
