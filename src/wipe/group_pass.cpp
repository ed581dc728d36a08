#include "wipe/group_pass.h"

#include <algorithm>

#include "drive/bios_disk.h"
#include "platform/dos.h"
#include "session/session.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "wipe/compare.h"
#include "wipe/failures.h"
#include "wipe/fill.h"
#include "wipe/firmware_check.h"
#include "wipe/progress.h"

namespace {

// The stop button's cells in mouse units: columns 69 to 78 of row 24
// (0-based), the right edge inclusive; y comes doubled.
bool on_stop_button(int x, int y2) { return 8 * 69 <= x && x <= 8 * 78 && 16 * 24 <= y2 && y2 < 16 * 24 + 16; }

bool confirm_stop(WipeSession& ws, const PassTexts& t)
{
    int64_t open = 0;
    int16_t answer = show_dialog(20, 8, 60, 16, t.stop_title, t.stop_question, "", dialog_confirm, &open);
    // The operator's time answering is not the passes'.
    clock_pause(ws.clock, open);
    if (answer != 0) return false;
    ws.method_end = method_stopped;
    ws.ended_in_pass = int16_t(ws.pass_index + 1);
    // The time taken ends at the confirmed stop, not after the message.
    clock_read(ws.clock, monotonic_seconds());
    show_message(t.stopped);
    return true;
}

int16_t transfer(WipeSession& ws, DriveRecord& r, PassKind kind, uint64_t lba, uint64_t count, uint64_t first)
{
    if (kind == pass_verify) return verify_sectors(r, lba, uint8_t(count));
    if (kind == pass_compare) return compare_sectors(r, lba, count, first);
    if (kind == pass_firmware_check) return firmware_check_sectors(ws, r, lba, count);
    return write_sectors(r, lba, uint8_t(count), uint16_t((lba - first) * uint64_t(r.sector_factor)));
}

}

// The second question comes only when the first was answered with Cancelar.
bool stop_check(WipeSession& ws, const PassTexts& t)
{
    if (ws.mouse_absent == 0 && mouse_left_down()) {
        int x = 0, y2 = 0;
        mouse_position(x, y2);
        if (on_stop_button(x, y2) && confirm_stop(ws, t)) return true;
    }
    if (key_available()) {
        uint8_t c = uint8_t(read_key());
        if ((c == 3 || c == 27) && confirm_stop(ws, t)) return true;
    }
    return false;
}

bool run_group(WipeSession& ws, DriveRecord& r, PassKind kind, const PassTexts& t, const PassPlace& place, uint64_t at)
{
    const uint64_t n = std::min(uint64_t(ws.sectors_per_transfer), ws.destination_finish - at);
    const bool single = ws.single_sector_mode != 0;
    // A comparison makes what the overwrite put into the buffer, to compare with.
    if (kind == pass_overwrite || kind == pass_compare) prepare_transfer(ws, at, r.sector_factor);
    int16_t result = disk_ok;
    if (!single) {
        update_progress(ws, place.before + at, place.total);
        result = transfer(ws, r, kind, at, n, at);
    }
    if (single || result != disk_ok) {
        for (uint64_t s = at; s < at + n; ++s) {
            if (transfer(ws, r, kind, s, 1, at) != disk_ok) record_failure(ws, r, s, kind);
            if (stop_check(ws, t)) return true;
            update_progress(ws, s + place.before, place.total);
        }
    }
    return stop_check(ws, t);
}
