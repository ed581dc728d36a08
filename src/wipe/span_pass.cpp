#include "wipe/span_pass.h"

#include <algorithm>
#include <cstring>

#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "platform/disk_span.h"
#include "drive/transfer_buffer.h"
#include "session/session.h"
#include "wipe/compare.h"
#include "wipe/fill.h"
#include "wipe/progress.h"
#include "wipe/random_fill.h"

namespace {

// A span takes at most this long, so that the progress moves five times a
// second and a stop is answered within a fifth of a second: the span that
// doubles a faster one stays inside it.
constexpr uint32_t span_target_us = 100000;

uint32_t power_of_two_below(uint32_t n)
{
    uint32_t p = 1;
    while (p * 2 <= n) p *= 2;
    return n ? p : 0;
}

size_t group_bytes(const DriveRecord& r) { return size_t(session.sectors_per_transfer) * 512u * size_t(r.sector_factor); }

// The span's groups as the group path puts each into transfer_buffer, in
// its order, so that the generator and the buffer end where it leaves them.
// A group of a whole buffer is built in place; smaller ones are built in
// transfer_buffer (which they only begin) and copied.
void fill_span(const DriveRecord& r, uint64_t at, uint32_t groups)
{
    const uint64_t per = uint64_t(session.sectors_per_transfer);
    const size_t bytes = group_bytes(r);
    const bool in_place = bytes == transfer_buffer_size;
    for (uint32_t k = 0; k < groups; ++k) {
        uint8_t* slice = span_buffer + k * bytes;
        if (in_place) {
            prepare_group(slice, at + k * per, r.sector_factor);
        } else {
            prepare_transfer(at + k * per, r.sector_factor);
            std::memcpy(slice, transfer_buffer, bytes);
        }
    }
    if (in_place) std::memcpy(transfer_buffer, span_buffer + (groups - 1) * bytes, transfer_buffer_size);
}

// Halves the span when it took too long, doubles it when twice as much
// still fits the time.
void adapt(SpanPlan& plan, uint32_t groups, uint32_t elapsed_us)
{
    if (elapsed_us > span_target_us)
        plan.groups = groups / 2;
    else if (elapsed_us <= span_target_us / 2)
        plan.groups = std::min(plan.limit, std::max(plan.groups, groups * 2));
    else
        plan.groups = groups;
}

}

SpanPlan plan_spans(const DriveRecord& r, PassKind kind)
{
    SpanPlan plan{};
    const uint64_t per = uint64_t(session.sectors_per_transfer);
    if (session.single_sector_mode != 0 || per == 0) return plan;
    uint32_t groups = power_of_two_below(span_limit(r) / uint32_t(per));
    if (groups < 2) return plan;
    plan.limit = groups;
    // The disk's speed is not known yet: from the smallest span up.
    plan.groups = 2;
    const uint64_t start = session.destination_start;
    plan.last_group = start + (session.destination_finish - start - 1) / per * per;
    if (kind == pass_overwrite && session.write_random != 1 && session.write_sector_number != 1) {
        plan.same_data = true;
        const size_t bytes = group_bytes(r);
        for (uint32_t k = 0; k < groups; ++k) std::memcpy(span_buffer + k * bytes, transfer_buffer, bytes);
    }
    return plan;
}

SpanResult run_span(DriveRecord& r, PassKind kind, const PassTexts& t, SpanPlan& plan, const PassPlace& place)
{
    const uint64_t at = session.current_sector;
    const uint64_t per = uint64_t(session.sectors_per_transfer);
    if (plan.limit == 0 || at >= plan.last_group) return span_none;
    // Spans begin on a multiple of their length from the range's start, so
    // their ends fall on the same sectors whatever the disk's speed.
    const uint64_t index = (at - session.destination_start) / per;
    uint32_t groups = plan.groups;
    while (groups > 1 && index % groups != 0) groups /= 2;
    groups = power_of_two_below(uint32_t(std::min<uint64_t>(groups, (plan.last_group - at) / per)));
    if (groups < 2) return span_none;

    const uint32_t before_random = random_state;
    if (kind == pass_overwrite && !plan.same_data) fill_span(r, at, groups);
    update_progress(place.before + at, place.total);
    const uint32_t count = uint32_t(groups * per);
    int16_t result = kind == pass_verify    ? verify_span(r, at, count)
                     : kind == pass_compare ? compare_span(r, at, groups)
                                            : write_span(r, at, count);
    adapt(plan, groups, disk_span_elapsed_us());
    if (result == disk_ok) {
        session.current_sector = at + (groups - 1) * per;
        return stop_check(t) ? span_stopped : span_done;
    }
    // Group by group as if there had been no span: the generator goes back
    // to the span's start and makes the same bytes again.
    random_state = before_random;
    for (uint32_t k = 0; k < groups; ++k) {
        session.current_sector = at + k * per;
        if (run_group(r, kind, t, place)) return span_stopped;
    }
    return span_done;
}
