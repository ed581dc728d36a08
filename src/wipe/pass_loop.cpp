/*
 * Drives every kind of pass over the session's range. prepare_range must succeed first, since
 * run_passes steps by the transfer size it sets. Each step tries a span and falls back to
 * run_group where none applies; the operator's stop comes back through either and ends the call at
 * once. current_sector is the loop variable itself, so the session holds the position throughout.
 */
#include "wipe/pass_loop.h"

#include <algorithm>

#include "platform/bios_blocks.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/leave_notice.h"
#include "session/method_passes.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "wipe/compare.h"
#include "wipe/group_pass.h"
#include "wipe/progress.h"
#include "wipe/span_pass.h"

namespace {

constexpr auto bad_sector_size = "Tamaño de sector no válido."_cp;
constexpr auto empty_disk = "Disco sin sectores."_cp;
constexpr auto no_passes = "No se hizo ninguna pasada."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;

}

bool prepare_range(WipeSession& ws, const DriveRecord& r)
{
    // A finish of 0 stands for the whole disk.
    if (ws.destination_finish == 0) ws.destination_finish = record_total_sectors(r);
    // Counted in 512-byte units, 8 KB for removable disks and 32 KB for others. With 4096-byte
    // sectors (factor 8) that makes 2 or 8 sectors a transfer; a factor above the limit gives 0
    // and is refused below.
    int units = record_info_flags(r) & edd_flag_removable ? 16 : 64;
    ws.sectors_per_transfer = int16_t(r.sector_factor > 0 ? units / r.sector_factor : 0);
    ws.current_sector = ws.destination_start;
    // Either would write nothing and still end in "Terminado OK.".
    const char* refusal = ws.sectors_per_transfer <= 0                            ? bad_sector_size.c_str()
                          : ws.destination_finish <= ws.destination_start ? empty_disk.c_str()
                                                                                      : nullptr;
    if (!refusal) return true;
    show_message(refusal);
    return false;
}

int16_t run_passes(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& t)
{
    show_pass_status(t.name);
    // The comparison after a custom method's passes is one pass of its own.
    const bool custom = ws.method_custom == 1 && (kind == pass_overwrite || kind == pass_verify);
    int passes = 1;
    if (custom) {
        // A custom method runs all its passes in this one call. Otherwise the call is a single
        // pass, and the caller has already set pass_index and pass_total.
        passes = ws.custom_passes;
        ws.pass_total = int16_t(ws.custom_passes + compare_passes_added(ws));
    }
    if (passes <= 0) {
        // Nothing was written: neither success nor a stop to report.
        ws.pass_index = 0;
        show_message(no_passes);
        return pass_stopped;
    }

    const uint64_t start = ws.destination_start;
    const uint64_t finish = ws.destination_finish;
    const uint64_t d = finish - start;
    const uint64_t per_transfer = uint64_t(ws.sectors_per_transfer);
    uint64_t& at = ws.current_sector;

    for (int p = 0; p < passes; ++p) {
        if (custom) ws.pass_index = int16_t(p);
        if (kind == pass_overwrite) keep_pass_source();
        // Sectors of the earlier passes, so the bar spans the whole method: with d = 1000, the
        // third of three passes starts at 2000 of 3000.
        const uint64_t before = d * uint64_t(ws.pass_index);
        const uint64_t total = d * uint64_t(ws.pass_total);
        draw_progress_window(ws);
        console_attribute(color_desktop);
        console_goto(65, 23);
        console_printf("%u of", unsigned(ws.pass_index + 1));
        console_printf(" %u   ", unsigned(ws.pass_total));

        const PassPlace place{before, total};
        SpanPlan plan = plan_spans(ws, r, kind);
        // When spans ran, the position moves to the last group they covered and the loop's step
        // goes on from there; only span_none leaves the group at this position to run_group.
        for (at = start; at < finish; at += per_transfer) {
            // After spans the position is on the last group they reached.
            SpanEnd span = run_span(ws, r, kind, t, plan, place, at);
            if (span.result != span_none) at = span.group;
            if (span.result == span_stopped) return pass_stopped;
            if (span.result == span_none && run_group(ws, r, kind, t, place, at)) return pass_stopped;
        }
        // The last step can overshoot: a range of 0 to 100 in transfers of 64 ends at 128, which
        // is brought back to 100.
        at = std::min(at, finish);
        update_progress(ws, before + at, total);
    }

    // A firmware erase's read-back ends with its verdict, which its caller tells.
    if (kind != pass_firmware_check && ws.pass_index + 1 >= ws.pass_total && at >= finish) {
        // Told before the message: a signal while it stands names no disk.
        leave_notice_session_complete(r.bios_drive);
        // The error count covers the method's earlier passes too, so a clean last pass does not
        // hide their failures.
        show_message(ws.errors.error_count > 0 ? completed_with_errors.c_str() : t.completed);
    }
    return pass_completed;
}
