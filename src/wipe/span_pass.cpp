#include "wipe/span_pass.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "platform/disk_span.h"
#include "drive/transfer_buffer.h"
#include "session/session.h"
#include "wipe/compare.h"
#include "wipe/fill.h"
#include "wipe/firmware_check.h"
#include "wipe/group_pass.h"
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

size_t group_bytes(const WipeSession& ws, const DriveRecord& r)
{
    return size_t(ws.sectors_per_transfer) * 512u * size_t(r.sector_factor);
}

// The span's groups as the group path puts each into transfer_buffer, in
// its order, so that the generator and the buffer end where it leaves them.
// A group of a whole buffer is built in place; smaller ones are built in
// transfer_buffer (which they only begin) and copied.
void fill_span(const WipeSession& ws, const DriveRecord& r, uint64_t at, uint32_t groups, uint8_t* span_buffer)
{
    const uint64_t per = uint64_t(ws.sectors_per_transfer);
    const size_t bytes = group_bytes(ws, r);
    const bool in_place = bytes == transfer_buffer_size;
    for (uint32_t k = 0; k < groups; ++k) {
        uint8_t* slice = span_buffer + k * bytes;
        if (in_place) {
            prepare_group(ws, slice, at + k * per, r.sector_factor);
        } else {
            prepare_transfer(ws, at + k * per, r.sector_factor);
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

struct Span {
    uint64_t at;
    uint32_t groups;            // 0: no span fits at `at`
    uint32_t random_before;     // the generator at the span's start
    uint8_t* data;              // the span buffer that holds it
    bool reading;               // a comparison's read of it is in flight
};

// Groups of the span that may begin at `at`; 0 when none does.
uint32_t groups_at(const WipeSession& ws, const SpanPlan& plan, uint64_t at)
{
    const uint64_t per = uint64_t(ws.sectors_per_transfer);
    if (plan.limit == 0 || at >= plan.last_group) return 0;
    // Spans begin on a multiple of their length from the range's start, so
    // their ends fall on the same sectors whatever the disk's speed.
    const uint64_t index = (at - ws.destination_start) / per;
    uint32_t groups = plan.groups;
    while (groups > 1 && index % groups != 0) groups /= 2;
    groups = power_of_two_below(uint32_t(std::min<uint64_t>(groups, (plan.last_group - at) / per)));
    return groups < 2 ? 0 : groups;
}

// The span at `at`, with a write's bytes made in `data`.
Span make_span(const WipeSession& ws, const DriveRecord& r, PassKind kind, const SpanPlan& plan, uint64_t at, uint8_t* data)
{
    Span s{at, groups_at(ws, plan, at), random_state, data, false};
    if (s.groups && kind == pass_overwrite && !plan.same_data) fill_span(ws, r, at, s.groups, data);
    return s;
}

uint8_t* other_buffer(const uint8_t* b) { return b == span_buffers[0] ? span_buffers[1] : span_buffers[0]; }

}

SpanPlan plan_spans(const WipeSession& ws, const DriveRecord& r, PassKind kind)
{
    SpanPlan plan{};
    const uint64_t per = uint64_t(ws.sectors_per_transfer);
    if (ws.single_sector_mode != 0 || per == 0) return plan;
    uint32_t groups = power_of_two_below(span_limit(r) / uint32_t(per));
    if (groups < 2) return plan;
    plan.limit = groups;
    // The disk's speed is not known yet: from the smallest span up.
    plan.groups = 2;
    const uint64_t start = ws.destination_start;
    plan.last_group = start + (ws.destination_finish - start - 1) / per * per;
    if (kind == pass_overwrite && ws.write_random != 1 && ws.write_sector_number != 1) {
        plan.same_data = true;
        const size_t bytes = group_bytes(ws, r);
        for (uint8_t* b : span_buffers)
            for (uint32_t k = 0; k < groups; ++k) std::memcpy(b + k * bytes, transfer_buffer, bytes);
    }
    return plan;
}

SpanEnd run_span(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& t, SpanPlan& plan, const PassPlace& place, uint64_t at)
{
    const uint64_t per = uint64_t(ws.sectors_per_transfer);
    const bool fills = kind == pass_overwrite && !plan.same_data;
    Span span = make_span(ws, r, kind, plan, at, span_buffers[0]);
    if (span.groups == 0) return SpanEnd{span_none, at};
    // The first sector of the last group done.
    uint64_t reached = at;
    // What the transfer buffer held after the span being written, before
    // the next one was made in it; a stop between them puts it back.
    std::vector<uint8_t> kept;
    for (;;) {
        const uint64_t end = span.at + span.groups * per;
        const uint32_t count = uint32_t(span.groups * per);
        update_progress(ws, place.before + span.at, place.total);
        Span next{};
        int16_t result;
        bool adapted = false;
        if (kind == pass_verify) {
            result = verify_span(r, span.at, count);
        } else if (kind == pass_compare) {
            // The next span is read while this one is made again and compared.
            result = span.reading ? wait_span() : read_span_into(r, span.at, count, span.data);
            adapt(plan, span.groups, disk_span_elapsed_us());
            adapted = true;
            if (result == disk_ok) {
                next = make_span(ws, r, kind, plan, end, other_buffer(span.data));
                if (next.groups) next.reading = start_read_span(r, next.at, uint32_t(next.groups * per), next.data) == disk_ok;
                compare_span(ws, r, span.at, span.groups, span.data);
                // The next span's groups are made from where this one's left the generator.
                next.random_before = random_state;
            }
        } else if (kind == pass_firmware_check) {
            result = firmware_check_span(ws, r, span.at, count);
        } else if (!fills) {
            // Nothing to make meanwhile: the next span holds the same bytes.
            result = write_span(r, span.at, count, span.data);
            if (result == disk_ok) next = make_span(ws, r, kind, plan, end, other_buffer(span.data));
        } else {
            result = start_write_span(r, span.at, count, span.data);
            if (result == disk_ok) {
                // The next span is made while this one is written.
                if (fills) kept.assign(transfer_buffer, transfer_buffer + transfer_buffer_size);
                next = make_span(ws, r, kind, plan, end, other_buffer(span.data));
                result = wait_span();
            }
        }
        if (!adapted) adapt(plan, span.groups, disk_span_elapsed_us());
        if (result == disk_ok) {
            reached = end - per;
            if (stop_check(ws, t)) {
                // A read ahead is let end and dropped.
                if (next.reading) wait_span();
                // The next span never started: all is as after this one's last group.
                if (next.groups) random_state = next.random_before;
                if (next.groups && fills) std::memcpy(transfer_buffer, kept.data(), transfer_buffer_size);
                return SpanEnd{span_stopped, reached};
            }
            if (kind != pass_overwrite && kind != pass_compare) next = make_span(ws, r, kind, plan, end, span_buffers[0]);
        } else {
            // Group by group as if there had been no span: the generator goes
            // back to the span's start and makes the same bytes again. The
            // next span, made from what came after, is dropped and made anew.
            random_state = span.random_before;
            for (uint32_t k = 0; k < span.groups; ++k) {
                reached = span.at + k * per;
                if (run_group(ws, r, kind, t, place, reached)) return SpanEnd{span_stopped, reached};
            }
            next = make_span(ws, r, kind, plan, end, span.data);
        }
        if (next.groups == 0) return SpanEnd{span_done, reached};
        span = next;
    }
}
