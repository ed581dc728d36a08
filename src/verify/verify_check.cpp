#include "verify/verify_check.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/tool.h"

namespace {

constexpr uint32_t buffer_bytes = 32u << 20;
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
    uint8_t* data[3] = {nullptr, nullptr, nullptr};
    ~Buffers()
    {
        for (uint8_t* d : data) dos_free(d);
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

uint64_t sample_sector(uint64_t total, uint64_t count, uint64_t seed, uint64_t i)
{
    uint64_t first = uint64_t((unsigned __int128)total * i / count);
    uint64_t end = uint64_t((unsigned __int128)total * (i + 1) / count);
    // The generator's i-th number, reached at once: it counts in steps.
    uint64_t state = seed + i * 0x9E3779B97F4A7C15ull;
    return first + next_random(state) % (end - first);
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
    // Three buffers, so that two spans are read at once: the two disks'
    // same span, or a pattern's two next spans (one on the machine's
    // thread, one here), while a third is read ahead during the checks.
    Buffers b;
    for (uint8_t*& buffer : b.data) buffer = static_cast<uint8_t*>(dos_alloc(buffer_bytes));
    if (!b.data[0] || !b.data[1] || !b.data[2]) {
        result.stop_signal = -1;
        return result;
    }
    uint32_t span = span_sectors(plan.drive, bytes, buffer_bytes);
    if (two_disks) span = std::min(span, span_sectors(plan.other, bytes, buffer_bytes));
    const uint64_t total = plan.sample ? plan.sample_count : plan.size.sectors;
    Progress progress;
    const std::vector<uint8_t> group = expected_group(plan);
    const uint64_t per_group = std::max<uint64_t>(1, group_bytes / bytes);

    // The span that starts at entry `done` (a sector, or a place in the sample).
    struct Span {
        uint64_t lba = 0;
        uint32_t count = 0;
    };
    auto span_at = [&](uint64_t done) {
        Span at;
        if (done >= total) return at;
        if (!plan.sample) {
            at.lba = done;
            at.count = uint32_t(std::min<uint64_t>(span, total - done));
            return at;
        }
        // Sampled sectors that follow one another are read as one span: a
        // sample of every sector reads as fast as the whole disk.
        at.lba = sample_sector(plan.size.sectors, plan.sample_count, plan.seed, done);
        at.count = 1;
        while (at.count < span && done + at.count < total &&
               sample_sector(plan.size.sectors, plan.sample_count, plan.seed, done + at.count) == at.lba + at.count)
            ++at.count;
        return at;
    };
    // Each sector of a span held against what it should be; `other` is the
    // other disk's data.
    auto check = [&](const Span& at, const uint8_t* data, uint32_t failed, const uint8_t* other, uint32_t other_failed) {
        // The common case of a good disk: one comparison for the span, or
        // one a group where it starts on a group.
        bool same = failed == 0 && other_failed == 0;
        if (same && other) {
            same = std::memcmp(data, other, size_t(at.count) * bytes) == 0;
        } else if (same) {
            same = at.lba % per_group == 0 && at.count % per_group == 0;
            for (uint32_t k = 0; k < at.count && same; k += uint32_t(per_group))
                same = std::memcmp(data + size_t(k) * bytes, group.data(), size_t(per_group) * bytes) == 0;
        }
        for (uint32_t k = 0; k < at.count && !same; ++k) {
            uint64_t s = at.lba + k;
            const uint8_t* sector = data + size_t(k) * bytes;
            if (failed && holds_sector(result.unreadable, s)) continue;
            if (other_failed && holds_sector(result.other_unreadable, s)) continue;
            bool fine = other ? std::memcmp(sector, other + size_t(k) * bytes, bytes) == 0
                              : sector_matches(plan, group, sector, s);
            if (!fine) add_sector(result.differ, s);
        }
    };

    uint8_t* here = b.data[0];
    uint8_t* ahead[2] = {b.data[1], b.data[2]};
    int which = 0;
    uint64_t done = 0;
    // A pattern's first read ahead: the second span.
    if (!two_disks) {
        Span second = span_at(span_at(0).count);
        if (second.count) start_range_read(plan.drive, second.lba, second.count, ahead[0]);
    }
    while (done < total) {
        Span first = span_at(done);
        // Taken once: nothing may be left in flight when the pass stops.
        int stop = tool_stop_signal();
        if (two_disks) {
            start_range_read(plan.other, first.lba, first.count, ahead[0]);
            uint32_t failed = read_range(plan.drive, first.lba, first.count, bytes, here, result.unreadable);
            uint32_t other_failed =
                finish_range_read(plan.other, first.lba, first.count, bytes, ahead[0], result.other_unreadable);
            check(first, here, failed, ahead[0], other_failed);
            done += first.count;
        } else {
            Span second = span_at(done + first.count);
            uint32_t failed = read_range(plan.drive, first.lba, first.count, bytes, here, result.unreadable);
            uint32_t second_failed =
                second.count ? finish_range_read(plan.drive, second.lba, second.count, bytes, ahead[which],
                                                 result.unreadable)
                             : 0;
            uint64_t next = done + first.count + second.count;
            Span after = span_at(next + span_at(next).count);
            if (after.count && !stop) start_range_read(plan.drive, after.lba, after.count, ahead[which ^ 1]);
            check(first, here, failed, nullptr, 0);
            if (second.count) check(second, ahead[which], second_failed, nullptr, 0);
            which ^= 1;
            done = next;
        }
        result.checked = done;
        show_progress(progress, done, total, bytes, false);
        if (stop && done < total) {
            result.stop_signal = stop;
            break;
        }
    }
    show_progress(progress, done, total, bytes, true);
    return result;
}
