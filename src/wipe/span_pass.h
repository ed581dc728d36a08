// A pass in spans: many groups in one request where the machine offers it,
// with the very bytes, failures, screen and stops of the group path.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "wipe/pass_kind.h"

struct SpanPlan {
    uint32_t limit;         // groups a span may hold, a power of two; 0: no spans
    uint32_t groups;        // groups the next span may hold at the disk's speed
    uint64_t last_group;    // first sector of the range's last group, always done alone
    bool same_data;         // every group writes the same bytes: both span buffers hold them
};

// At the start of each pass (after the transfer buffer is filled).
SpanPlan plan_spans(const WipeSession& ws, const DriveRecord& r, PassKind kind);

enum SpanResult { span_none, span_done, span_stopped };

struct SpanEnd {
    SpanResult result;
    uint64_t group;     // span_done, span_stopped: first sector of the last group reached
};

// Spans one after the other from sector `at`, while they fit; a write's
// next span is made while the one before it is being written. span_none:
// none fits here, do this group the usual way; span_done: the spans ended
// on `group`, nothing in flight; span_stopped: the operator stopped the
// pass at `group`.
SpanEnd run_span(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& t, SpanPlan& plan, const PassPlace& place, uint64_t at);
