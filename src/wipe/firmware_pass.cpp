// Pass 1 of a firmware erase: the disk erases itself while the screen
// follows it. Nothing the operator does stops a disk that has started.
#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/leave_notice.h"
#include "session/firmware_actions.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "wipe/firmware_pass.h"
#include "wipe/progress.h"

namespace {

// As short as the other passes' names, so the status line keeps its footer.
constexpr auto pass_name = "Firmware"_cp;
constexpr auto note_estimated = "Avance estimado con el tiempo que el disco anuncia."_cp;
constexpr auto note_unknown = "El disco no informa de su avance."_cp;
// Between the bar on row 21 and the times on row 23, so progress updates do not overwrite the
// note.
constexpr int note_row = 22;
constexpr auto refusal_title = "Aviso!"_cp;
constexpr auto refusal_first = "El disco se borra con su propio firmware"_cp;
constexpr auto refusal_second = "y no se puede detener."_cp;
constexpr auto failed_title = "Borrado por firmware"_cp;
constexpr auto failed_text = "El borrado falló (estado %08Xh)."_cp;
constexpr auto password_cleared = "Se quitó la contraseña %s."_cp;
constexpr auto password_kept = "El disco queda con la contraseña %s."_cp;
constexpr auto failure_question = "Salir del modo de fallo del disco?"_cp;
constexpr auto failure_exited = "El disco salió del modo de fallo."_cp;
constexpr auto failure_kept = "El disco sigue en modo de fallo."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;

// The device is asked at most this often (loop rounds), and on each new second.
constexpr int rounds_a_poll = 50;

// Mouse units: 8 to a column, and y2 doubled to 16 to a row, both counted from 0. The button
// therefore covers x from 552 to 624 and y2 from 384 to 399.
bool on_stop_button(int x, int y2) { return 8 * 69 <= x && x <= 8 * 78 && 16 * 24 <= y2 && y2 < 16 * 24 + 16; }

void refuse_stop()
{
    show_dialog(15, 8, 65, 16, refusal_title, refusal_first, refusal_second, dialog_message);
}

// Esc, Ctrl-C and the stop button are answered with why they do nothing.
void stop_asked(const WipeSession& ws)
{
    if (ws.mouse_absent == 0 && mouse_left_down()) {
        int x = 0, y2 = 0;
        mouse_position(x, y2);
        if (on_stop_button(x, y2)) {
            // Waiting for the release keeps one long press from being taken for another request on
            // the next round.
            mouse_wait_release(1);
            refuse_stop();
        }
    }
    if (key_available()) {
        uint8_t c = uint8_t(read_key());
        if (c == 3 || c == 27) refuse_stop();
    }
}

// Under the bar, how pass 1's progress is known; "" clears it.
void show_note(const char* text)
{
    console_window(1, 1, 80, 25);
    console_attribute(color_desktop);
    console_goto(3, note_row);
    console_clear_eol();
    console_printf("%s", text);
}

// A fraction of the range, as the progress screen counts pass 1.
uint64_t done_of(uint64_t d, long double fraction)
{
    // The announced time can run out before the disk is done, so pass 1 stops short of its end
    // until the disk reports success. With d = 1,000,000 and a fraction of 1.3, the result is
    // 990,000 of the method's 2,000,000, about 49%.
    if (fraction > 0.99L) fraction = 0.99L;
    return uint64_t(fraction * (long double)d);
}

// Records the failure in the session's facts, then deals with at most one leftover: a password
// comes first and is cleared without asking, while leaving the failure mode needs the operator's
// consent. Each path shows the device status, and all of them end in the same closing message.
void tell_failure(WipeSession& ws, DriveRecord& r, FirmwareAction a, const FirmwareStatus& s)
{
    FirmwareFacts& f = ws.firmware;
    f.erase_failed = true;
    f.device_status = s.device_status;
    char first[64], second[64];
    std::snprintf(first, sizeof first, failed_text, unsigned(s.device_status));
    uint8_t drive = uint8_t(r.bios_drive);
    if (s.password_left) {
        // Before anything else: a disk left with a password locks at its next power-up.
        f.password_cleared = firmware_clear_password(drive);
        f.password_left = !f.password_cleared;
        std::snprintf(second, sizeof second, f.password_cleared ? password_cleared : password_kept,
                      fw_security_password);
        if (f.password_left) {
            char notice[128];
            std::snprintf(notice, sizeof notice, "keeps the ATA security password \"%s\"", fw_security_password);
            leave_notice(drive, notice);
        }
        show_dialog(10, 8, 70, 16, failed_title, first, second, dialog_message);
    } else if (s.failure_mode && firmware_action_info(a).sanitize) {
        // Answer 0 is the operator's OK. With any other answer the disk stays in its failure mode
        // and failure_mode_exited keeps the value it had.
        if (show_dialog(10, 8, 70, 16, failed_title, first, failure_question, dialog_confirm) == 0) {
            f.failure_mode_exited = firmware_exit_failure(drive);
            show_dialog(10, 8, 70, 16, failed_title, f.failure_mode_exited ? failure_exited : failure_kept, "",
                        dialog_message);
        }
    } else {
        show_dialog(10, 8, 70, 16, failed_title, first, "", dialog_message);
    }
    show_message(completed_with_errors);
}

}

// Progress is counted over 2 * d because each of the two passes covers the range once; this one
// fills the first half and firmware_verify_pass goes on from d. The loop repaints on every round
// but asks the disk less often, reusing the last status in between.
bool firmware_erase_pass(WipeSession& ws, DriveRecord& r, FirmwareAction a)
{
    const uint8_t drive = uint8_t(r.bios_drive);
    const uint64_t d = ws.destination_finish - ws.destination_start;
    // Zero means the disk announces no time; the note and the progress branch below both depend on
    // it.
    const uint32_t estimate = firmware_offer(drive).minutes[a];
    ws.pass_total = 2;
    ws.pass_index = 0;
    ws.firmware.chosen = true;
    ws.firmware.action = a;

    show_pass_status(pass_name);
    draw_progress_window(ws);
    show_note(estimate ? note_estimated.c_str() : note_unknown.c_str());
    console_attribute(color_desktop);
    console_goto(65, 23);
    console_printf("1 of 2   ");
    update_progress(ws, 0, 2 * d);

    FirmwareStatus s = firmware_start(drive, a);
    // Read after firmware_start returns, so the time that call takes does not count towards the
    // estimate.
    const int64_t started = clock_read(ws.clock, monotonic_seconds());
    int64_t asked_at = started;
    int rounds = 0;
    bool measured = false;
    // A start that fails or ends at once skips the loop and goes straight to the verdict below.
    while (s.state == fw_running) {
        int64_t now = clock_read(ws.clock, monotonic_seconds());
        // Whichever comes first, a new second or the fiftieth round, triggers a poll, and both
        // counters start again from there.
        if (++rounds >= rounds_a_poll || now != asked_at) {
            rounds = 0;
            asked_at = now;
            s = firmware_poll(drive);
            if (s.state != fw_running) break;
        }
        // The disk reports progress in 65536ths: 32768 is half of d, shown as about 25% of the
        // method. The first such report clears the note, since the bar no longer rests on an
        // estimate.
        if (s.progress_known) {
            if (!measured) show_note("");
            measured = true;
            update_progress(ws, done_of(d, (long double)s.progress / 65536.0L), 2 * d);
        } else if (estimate) {
            // With 120 minutes announced and 1800 seconds gone, 1800 / 7200 gives 0.25: a quarter
            // of d, an eighth of the method.
            update_progress(ws, done_of(d, (long double)(now - started) / (60.0L * estimate)), 2 * d);
        } else {
            // The bar stays at the start, but the call still keeps the elapsed time running.
            update_progress(ws, 0, 2 * d);
        }
        stop_asked(ws);
    }
    // Every state other than fw_done counts as a failure, not just an explicit error.
    if (s.state != fw_done) {
        show_note("");
        tell_failure(ws, r, a, s);
        return false;
    }
    ws.firmware.erase_done = true;
    show_note("");
    // Closes the gap left by the 0.99 cap, so pass 2 starts from a full first half.
    update_progress(ws, d, 2 * d);
    return true;
}
