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

bool firmware_prepare(DriveRecord& r)
{
    if (!prepare_range(r)) return false;
    take_samples(r);
    return true;
}

int16_t firmware_verify_pass(DriveRecord& r)
{
    session.pass_index = 1;
    start_firmware_check();
    if (run_passes(r, pass_firmware_check, verify_texts) == pass_stopped) {
        session.firmware.check = check_stopped;
        return pass_stopped;
    }

    FirmwareFacts& f = session.firmware;
    if (session.errors.error_count > 0) f.check = check_failed;
    else if (read_back_uniform()) f.check = check_one_pattern;
    else if (f.samples_counted > 0 && f.samples_unchanged == 0) f.check = check_samples_changed;
    else f.check = check_failed;
    f.pattern = read_back_word();
    session.method_end = method_completed;
    show_message(f.check == check_failed ? completed_with_errors.c_str() : completed_ok.c_str());
    return pass_completed;
}
