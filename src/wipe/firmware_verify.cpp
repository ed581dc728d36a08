// The sample before the firmware's erase and the verdict after its read-back.
#include "platform/cp437.h"
#include "session/session.h"
#include "wipe/firmware_check.h"
#include "wipe/firmware_verify.h"
#include "wipe/pass_loop.h"
#include "wipe/passes.h"
#include "wipe/progress.h"

namespace {

constexpr auto completed_ok = "Terminado OK."_cp;
constexpr auto completed_with_errors = "Terminado con errores."_cp;

}

bool firmware_prepare(WipeSession& ws, DriveRecord& r)
{
    // Must come before the sample: it replaces a destination_finish of 0 with the disk's end,
    // which take_samples needs for the length of the range.
    if (!prepare_range(ws, r)) return false;
    take_samples(ws, r);
    return true;
}

int16_t firmware_verify_pass(WipeSession& ws, DriveRecord& r)
{
    ws.pass_index = 1;
    start_firmware_check(ws);
    if (run_passes(ws, r, pass_firmware_check, verify_texts) == pass_stopped) {
        ws.firmware.check = check_stopped;
        return pass_stopped;
    }

    FirmwareFacts& f = ws.firmware;
    // Errors outrank the rest, because unreadable sectors never reach the pattern check. Changed
    // samples count as proof only if at least one was counted; with none, a mixed disk fails.
    if (ws.errors.error_count > 0) f.check = check_failed;
    else if (read_back_uniform()) f.check = check_one_pattern;
    else if (f.samples_counted > 0 && f.samples_unchanged == 0) f.check = check_samples_changed;
    else f.check = check_failed;
    f.pattern = read_back_word();
    // Completed means that the read-back ran to its end; whether the erase worked is in f.check.
    ws.method_end = method_completed;
    show_message(f.check == check_failed ? completed_with_errors.c_str() : completed_ok.c_str());
    return pass_completed;
}
