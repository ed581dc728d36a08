#include "wipe/pass_loop.h"

#include <algorithm>
#include <cstdio>

#include "drive/bios_disk.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/leave_notice.h"
#include "session/method_passes.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "wipe/compare.h"
#include "wipe/fill.h"
#include "wipe/group_pass.h"
#include "wipe/passes.h"
#include "wipe/progress.h"
#include "wipe/span_pass.h"

namespace {

constexpr auto bad_sector_size = "Tamaño de sector no válido."_cp;
constexpr auto empty_disk = "Disco sin sectores."_cp;
constexpr auto no_passes = "No se hizo ninguna pasada."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;

// The stop button's cells in mouse units: columns 69 to 78 of row 24
// (0-based), the right edge inclusive; y comes doubled.
bool on_stop_button(int x, int y2) { return 8 * 69 <= x && x <= 8 * 78 && 16 * 24 <= y2 && y2 < 16 * 24 + 16; }

bool confirm_stop(const PassTexts& t)
{
    int64_t open = 0;
    int16_t answer = show_dialog(20, 8, 60, 16, t.stop_title, t.stop_question, "", dialog_confirm, &open);
    // The operator's time answering is not the passes'.
    clock_pause(session.clock, open);
    if (answer != 0) return false;
    session.method_end = method_stopped;
    session.ended_in_pass = int16_t(session.pass_index + 1);
    // The time taken ends at the confirmed stop, not after the message.
    clock_read(session.clock, calendar_seconds());
    show_message(t.stopped);
    return true;
}

}

// The second question comes only when the first was answered with Cancelar.
bool stop_check(const PassTexts& t)
{
    if (session.mouse_absent == 0 && mouse_left_down()) {
        int x = 0, y2 = 0;
        mouse_position(x, y2);
        if (on_stop_button(x, y2) && confirm_stop(t)) return true;
    }
    if (key_available()) {
        uint8_t c = uint8_t(read_key());
        if ((c == 3 || c == 27) && confirm_stop(t)) return true;
    }
    return false;
}

void record_failure(const DriveRecord& r, uint64_t s, PassKind kind)
{
    ErrorList& e = session.errors;
    if (e.error_count < max_errors) {
        e.error_sectors[e.error_count] = -int64_t(s);
        e.error_kinds[e.error_count] = kind == pass_overwrite ? failure_write : failure_verify;
    }
    ++e.error_count;
    Chs at = lba_to_chs(s, r.heads, r.sectors_per_track);
    console_window(1, 1, 80, 25);
    console_attribute(color_desktop);
    console_goto(60, 23);
    // Columns 60 to 79: the cylinder of a disk of petabytes would wrap the row.
    char pos[32];
    std::snprintf(pos, sizeof pos, "Pos: %-4u%-4u%-3u", unsigned(at.cylinder), unsigned(at.head), unsigned(at.sector));
    pos[20] = 0;
    console_printf("%s", pos);
    console_clear_eol();
    show_error_count(4);
}

namespace {

int16_t transfer(DriveRecord& r, PassKind kind, uint64_t lba, uint64_t count, uint64_t first)
{
    if (kind == pass_verify) return verify_sectors(r, lba, uint8_t(count));
    if (kind == pass_compare) return compare_sectors(r, lba, count, first);
    return write_sectors(r, lba, uint8_t(count), uint16_t((lba - first) * uint64_t(r.sector_factor)));
}

}

bool prepare_range(const DriveRecord& r)
{
    if (session.destination_finish == 0) session.destination_finish = record_total_sectors(r);
    int units = record_info_flags(r) & edd_flag_removable ? 16 : 64;
    session.sectors_per_transfer = int16_t(r.sector_factor > 0 ? units / r.sector_factor : 0);
    session.current_sector = session.destination_start;
    // Either would write nothing and still end in "Terminado OK.".
    const char* refusal = session.sectors_per_transfer <= 0                            ? bad_sector_size.c_str()
                          : session.destination_finish <= session.destination_start ? empty_disk.c_str()
                                                                                      : nullptr;
    if (!refusal) return true;
    show_message(refusal);
    return false;
}

bool run_group(DriveRecord& r, PassKind kind, const PassTexts& t, const PassPlace& place)
{
    const uint64_t at = session.current_sector;
    const uint64_t n = std::min(uint64_t(session.sectors_per_transfer), session.destination_finish - at);
    const bool single = session.single_sector_mode != 0;
    // A comparison makes what the overwrite put into the buffer, to compare with.
    if (kind != pass_verify) prepare_transfer(at, r.sector_factor);
    int16_t result = disk_ok;
    if (!single) {
        update_progress(place.before + at, place.total);
        result = transfer(r, kind, at, n, at);
    }
    if (single || result != disk_ok) {
        for (uint64_t s = at; s < at + n; ++s) {
            if (transfer(r, kind, s, 1, at) != disk_ok) record_failure(r, s, kind);
            if (stop_check(t)) return true;
            update_progress(s + place.before, place.total);
        }
    }
    return stop_check(t);
}

int16_t run_passes(DriveRecord& r, PassKind kind, const PassTexts& t)
{
    show_pass_status(t.name);
    // The comparison after a custom method's passes is one pass of its own.
    const bool custom = session.method_custom == 1 && kind != pass_compare;
    int passes = 1;
    if (custom) {
        passes = session.custom_passes;
        session.pass_total = int16_t(session.custom_passes + compare_passes_added());
    }
    if (passes <= 0) {
        // Nothing was written: neither success nor a stop to report.
        session.pass_index = 0;
        show_message(no_passes);
        return pass_stopped;
    }

    const uint64_t start = session.destination_start;
    const uint64_t finish = session.destination_finish;
    const uint64_t d = finish - start;
    const uint64_t per_transfer = uint64_t(session.sectors_per_transfer);
    uint64_t& at = session.current_sector;

    for (int p = 0; p < passes; ++p) {
        if (custom) session.pass_index = int16_t(p);
        if (kind == pass_overwrite) keep_pass_source();
        const uint64_t before = d * uint64_t(session.pass_index);
        const uint64_t total = d * uint64_t(session.pass_total);
        draw_progress_window();
        console_attribute(color_desktop);
        console_goto(65, 23);
        console_printf("%u of", unsigned(session.pass_index + 1));
        console_printf(" %u   ", unsigned(session.pass_total));

        const PassPlace place{before, total};
        SpanPlan plan = plan_spans(r, kind);
        for (at = start; at < finish; at += per_transfer) {
            SpanResult span = run_span(r, kind, t, plan, place);
            if (span == span_stopped) return pass_stopped;
            if (span == span_none && run_group(r, kind, t, place)) return pass_stopped;
        }
        at = std::min(at, finish);
        update_progress(before + at, total);
    }

    if (session.pass_index + 1 >= session.pass_total && at >= finish) {
        // Told before the message: a signal while it stands names no disk.
        leave_notice_session_complete(r.bios_drive);
        show_message(session.errors.error_count > 0 ? completed_with_errors.c_str() : t.completed);
    }
    return pass_completed;
}
