/*
 * Turns the firmware erase recorded in the global session into short English phrases without a
 * closing full stop, which firmware_lines in the report adds. The functions take no arguments and
 * change nothing, so they must be called while session still holds the erase being reported. In
 * most of them several flags can apply, and the order of the tests decides which one is told.
 */
#include "report/firmware_text.h"

#include <cstdio>

#include "platform/firmware_erase.h"
#include "session/firmware_actions.h"
#include "session/session.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

std::string samples_text(const FirmwareFacts& f)
{
    return number(f.samples_counted) + " of " + number(f.samples) + " sample sectors counted";
}

}

std::string firmware_category_text()
{
    return std::string(firmware_category(FirmwareAction(session.firmware.action))) +
           " (IEEE 2883-2022, NIST SP 800-88 Rev. 2)";
}

std::string firmware_erase_text()
{
    const FirmwareFacts& f = session.firmware;
    if (f.erase_done) return "Completed";
    if (f.erase_failed) {
        char text[64];
        // The status is printed as eight hex digits padded with zeros, so a status of 2 reads
        // 00000002h.
        std::snprintf(text, sizeof text, "Failed, device status %08Xh", unsigned(f.device_status));
        std::string s = text;
        if (f.failure_mode_exited) s += "; the disk left its failure mode";
        return s;
    }
    return "Started; the session did not end";
}

std::string firmware_check_text()
{
    const FirmwareFacts& f = session.firmware;
    char word[16];
    std::snprintf(word, sizeof word, "%08Xh", unsigned(f.pattern));
    switch (f.check) {
    case check_one_pattern:
        return "Passed: the whole disk holds one pattern (" + std::string(word) + "); " + samples_text(f);
    case check_samples_changed:
        return "Passed: every counted sample sector changed; " + samples_text(f);
    case check_failed:
        // One failed check has two causes: counted errors are told as sectors, while a count of
        // zero means the check had neither one pattern nor a counted sample to go by.
        if (session.errors.error_count > 0)
            return "Failed: " + number(session.errors.error_count) + " sectors unreadable or unchanged; " +
                   samples_text(f);
        return "Failed: the disk holds no one pattern and no sample sector could be counted; " + samples_text(f);
    case check_stopped: return "Stopped by the operator";
    default: return "Not run";
    }
}

std::string firmware_result_text()
{
    const FirmwareFacts& f = session.firmware;
    // A failed erase outranks a stop and whatever the check found, so this test has to stay first.
    if (f.erase_failed) return "The firmware's erase failed";
    if (session.method_end == method_stopped) return "Stopped by the operator in pass 2 of 2";
    if (f.check == check_one_pattern || f.check == check_samples_changed) return "Completed";
    if (f.check == check_failed) return "Completed with errors";
    return "No pass was run";
}

std::string firmware_password_text()
{
    const FirmwareFacts& f = session.firmware;
    FirmwareAction a = FirmwareAction(f.action);
    // Other actions give an empty string, and firmware_lines then leaves out the password line.
    if (a != fw_ata_security_erase && a != fw_ata_security_erase_enhanced) return {};
    std::string p = std::string("\"") + fw_security_password + "\"";
    // Tested before erase_done, so a password still on the disk is told even when the erase is
    // marked done.
    if (f.password_left) return p + ", still set: unlock the disk with it";
    if (f.password_cleared) return p + ", removed after the failed erase";
    if (f.erase_done) return p + ", removed by the erase";
    return p + ", set for the erase";
}
