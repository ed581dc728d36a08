#include "wipe/progress.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/screen.h"

uint16_t percent_done = 0;

namespace {

constexpr uint8_t color_pass_name = (color_status_bar & 0xF0) | hot_key_color;   // 74h
constexpr uint8_t color_bar_empty = color_desktop & 0xF0;                        // 30h
constexpr uint8_t color_bar_filled = 0x0E;
constexpr uint8_t cell_empty = 178;
constexpr uint8_t cell_filled = 219;
constexpr int bar_cells = 50;

// What the progress fields show now, so an update repaints only what
// changed; -1 forces a repaint after the template is drawn.
struct Shown {
    int percent, cells;
    int64_t elapsed, estimate, left;
};
Shown shown{-1, 0, -1, -1, -1};

// Cells past column 72 that the last failure count shown took: only a count
// of more than five digits reaches them.
int count_overflow = 0;
constexpr int count_field = 5;

void full_screen() { console_window(1, 1, 80, 25); }

// The time fields of row 23: each from its column to the blank before the
// next label. A time is written over the whole field, so a shorter one
// leaves no digit of a longer one behind.
constexpr int elapsed_field = 12;   // columns 11 to 22
constexpr int estimate_field = 12;  // columns 30 to 41
constexpr int left_field = 11;      // columns 48 to 58

// The longest time a field of `width` columns holds: its hours take all
// but the ":MM:SS".
int64_t widest_time(int width)
{
    int64_t hours = 1;
    for (int digits = width - 6; digits > 0; --digits) hours *= 10;
    return (hours - 1) * 3600 + 3599;
}

void print_time(int column, int width, int64_t seconds, int64_t& last)
{
    // A time the field cannot hold shows as the longest it can, rather than
    // run into the next label.
    int64_t widest = widest_time(width);
    if (seconds > widest) seconds = widest;
    if (seconds == last) return;
    last = seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%8s", format_duration(seconds).c_str());
    console_goto(column, 23);
    console_printf("%-*s", width, text);
}

}

void show_pass_status(const char* name)
{
    full_screen();
    console_attribute(color_pass_name);
    console_goto(2, 25);
    console_printf("%s......  ", name);
    console_attribute(color_status_bar);
    console_goto(70, 25);
    console_printf("  ESC Stop");
    mark_hot_key(72, 25, 3);
}

void draw_progress_window(const WipeSession& ws)
{
    full_screen();
    console_attribute(color_desktop);
    console_goto(2, 21);
    console_printf("%3u%% ", unsigned(percent_done));
    for (int i = 0; i < bar_cells; ++i) put_cell(7 + i, 21, cell_empty, color_bar_empty);
    console_attribute(color_desktop);
    console_goto(3, 23);
    console_clear_eol();
    console_printf("Elapsed: 0:00:00");
    console_goto(24, 23);
    console_printf("Total: 0:00:00");
    console_goto(43, 23);
    console_printf("Left: 0:00:00");
    // A later pass starts with the failures of the earlier ones; what a
    // longer count of an earlier session left past the field is blanked.
    int stale = count_overflow;
    console_goto(60, 21);
    console_printf("Errors: ");
    show_error_count(ws, count_field);
    if (stale > count_overflow) {
        console_goto(73 + count_overflow, 21);
        console_printf("%*s", stale - count_overflow, "");
    }
    console_goto(60, 23);
    console_printf("Pass ");
    shown = Shown{-1, 0, 0, 0, 0};
}

void show_error_count(const WipeSession& ws, int width)
{
    // Columns 68 to 80 hold 13 digits; the row must not wrap onto the next.
    constexpr uint64_t widest = 9999999999999;
    uint64_t count = ws.errors.error_count < widest ? ws.errors.error_count : widest;
    char text[24];
    int digits = std::snprintf(text, sizeof text, "%-*llu", width, static_cast<unsigned long long>(count));
    count_overflow = digits > count_field ? digits - count_field : 0;
    full_screen();
    console_attribute(color_desktop);
    console_goto(68, 21);
    console_printf("%s", text);
}

// Runs once per transfer: a few divisions, and output only where a field
// changed. With 64-bit counts done + 1 is never 0 (done would have to be
// 2^64 - 1); should it be, the estimate and the time left keep what they
// showed rather than divide by zero.
void update_progress(WipeSession& ws, uint64_t done, uint64_t total)
{
    full_screen();
    console_attribute(color_desktop);
    uint64_t done1 = done - ws.source_start + 1;
    uint64_t total1 = total - ws.source_start + 1;
    long double ratio = total1 ? (long double)done1 / (long double)total1 : 1.0L;
    percent_done = uint16_t(ratio * 100);
    if (percent_done != shown.percent) {
        shown.percent = percent_done;
        console_goto(2, 21);
        console_printf("%3u%% ", unsigned(percent_done));
    }

    int cells = bar_cells * percent_done / 100;
    if (cells > bar_cells) cells = bar_cells;
    for (; shown.cells < cells; ++shown.cells) put_cell(7 + shown.cells, 21, cell_filled, color_bar_filled);

    int64_t elapsed = clock_read(ws.clock, monotonic_seconds());
    int64_t estimate = shown.estimate;
    int64_t left = shown.left;
    if (done1 != 0) {
        long double e = (long double)total1 / (long double)done1 * (long double)elapsed;
        // The estimate of a run just begun on a huge range can be absurd;
        // keep it printable.
        constexpr long double limit = 1e15L;
        estimate = e > limit ? int64_t(limit) : e < -limit ? -int64_t(limit) : int64_t(e);
        left = estimate - elapsed;
    }
    console_attribute(color_desktop);
    print_time(11, elapsed_field, elapsed, shown.elapsed);
    print_time(30, estimate_field, estimate, shown.estimate);
    print_time(48, left_field, left, shown.left);
}

void show_message(const char* text)
{
    beep(400);
    show_dialog(25, 8, 55, 16, "Mensagem", text, "", dialog_message);
    full_screen();
    console_attribute(color_pass_name);
    console_goto(1, 25);
    console_printf("%20s", "");
}
