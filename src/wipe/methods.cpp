/*
 * Turns the chosen method into calls of the passes. A table method goes through run_steps, which
 * loads each write step's data into the session before its pass; a custom method makes one
 * overwrite_pass call that repeats inside run_passes. Either may be followed by a comparison of
 * its own, and a pass that returns pass_stopped ends the method.
 */
#include "wipe/methods.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "platform/cp437.h"
#include "session/method_passes.h"
#include "session/method_table.h"
#include "session/session.h"
#include "wipe/passes.h"

namespace {

// A zero byte goes in as the character "0": the pass turns it back.
void put_step_data(WipeSession& ws, const MethodStep& step)
{
    char* text = ws.pattern_text;
    std::memset(text, 0, sizeof ws.pattern_text);
    ws.write_random = 0;
    if (step.kind == step_write_random) {
        ws.write_random = 1;
    } else if (step.kind == step_write_title) {
        // DOS packed date: day in the low 5 bits, month in the next 4, years since 1980 in the top
        // 7.
        uint16_t date = ws.program_stamp.date;
        std::snprintf(text, sizeof ws.pattern_text, "Utilitario de destrucción de datos 3.0 (%02u-%02u-%04u)"_cp,
                      unsigned(date >> 5 & 0x0F), unsigned(date & 0x1F), unsigned((date >> 9) + 1980));
    } else {
        std::memcpy(text, step.bytes, step.length);
        if (step.length == 1 && step.bytes[0] == 0) text[0] = '0';
    }
}

int16_t verification(WipeSession& ws, DriveRecord& r)
{
    return ws.read_back_mode == 1 ? compare_pass(ws, r, true) : verify_pass(ws, r);
}

int16_t run_steps(WipeSession& ws, DriveRecord& r, std::span<const MethodStep> steps)
{
    // The added comparison has to be counted here, or run_passes would announce the end after the
    // last step. Three steps and one comparison make 4, and the comparison runs at index 3.
    ws.pass_total = int16_t(steps.size() + size_t(compare_passes_added(ws)));
    ws.pass_index = 0;
    for (const MethodStep& step : steps) {
        ws.write_sector_number = 0;
        // A verify step leaves the pattern fields alone, so a comparison still finds the settings
        // of the last overwrite.
        if (step.kind != step_verify) put_step_data(ws, step);
        int16_t result = step.kind == step_verify ? verification(ws, r) : overwrite_pass(ws, r);
        if (result == pass_stopped) return result;
        ++ws.pass_index;
    }
    return compare_passes_added(ws) == 1 ? compare_pass(ws, r, false) : pass_completed;
}

}

void run_method(WipeSession& ws, DriveRecord& r)
{
    // A stop is marked by the pass that was stopped; a refusal or a method
    // of no passes leaves "no pass".
    ws.method_end = method_no_pass;
    ws.ended_in_pass = 0;
    const Method& m = chosen_method(ws);
    int16_t result;
    if (!is_custom(m)) {
        result = run_steps(ws, r, m.steps);
    } else {
        result = overwrite_pass(ws, r);
        if (result == pass_completed && compare_passes_added(ws) == 1) {
            // run_passes leaves the index on the last custom pass: after three passes it is 2, and
            // the comparison needs 3.
            ws.pass_index = ws.custom_passes;
            result = compare_pass(ws, r, false);
        }
    }
    if (result == pass_completed) ws.method_end = method_completed;
}
