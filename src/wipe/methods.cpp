#include "wipe/methods.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/cp437.h"
#include "session/method_passes.h"
#include "session/session.h"
#include "wipe/passes.h"

namespace {

enum StepKind : uint8_t { write_bytes, write_random, write_title, verify };

// One pass of a fixed method; `length` bytes of `bytes` for write_bytes.
struct Step {
    StepKind kind;
    uint8_t length;
    uint8_t bytes[3];
};

constexpr Step byte(uint8_t b) { return Step{write_bytes, 1, {b, 0, 0}}; }
constexpr Step triple(uint8_t a, uint8_t b, uint8_t c) { return Step{write_bytes, 3, {a, b, c}}; }
constexpr Step random_step{write_random, 0, {}};
constexpr Step title_step{write_title, 0, {}};
constexpr Step verify_step{verify, 0, {}};

constexpr Step g1 = triple(0x92, 0x49, 0x24), g2 = triple(0x49, 0x24, 0x92), g3 = triple(0x24, 0x92, 0x49);
constexpr Step g4 = triple(0x6D, 0xB6, 0xDB), g5 = triple(0xB6, 0xDB, 0x6D), g6 = triple(0xDB, 0x6D, 0xB6);

constexpr Step dod[] = {byte(0x55), byte(0xAA), random_step};
constexpr Step vsitr[] = {byte(0x00), byte(0xFF), byte(0x00), byte(0xFF), byte(0x00), byte(0xFF), byte(0xAA)};
constexpr Step schneier[] = {byte(0x00), byte(0xFF), random_step, random_step, random_step, random_step, random_step};
constexpr Step rcmp[] = {byte(0x00), verify_step, byte(0xFF), verify_step, title_step, verify_step};

constexpr std::array<Step, 35> gutmann_steps()
{
    std::array<Step, 35> s{};
    size_t i = 0;
    for (int k = 0; k < 4; ++k) s[i++] = random_step;
    for (Step x : {byte(0x55), byte(0xAA), g1, g2, g3}) s[i++] = x;
    for (int k = 0; k < 16; ++k) s[i++] = byte(uint8_t(k * 0x11));
    for (Step x : {g1, g2, g3, g4, g5, g6}) s[i++] = x;
    for (int k = 0; k < 4; ++k) s[i++] = random_step;
    return s;
}
constexpr std::array<Step, 35> gutmann = gutmann_steps();

static_assert(std::size(dod) == dod_passes && std::size(vsitr) == vsitr_passes);
static_assert(std::size(schneier) == schneier_passes && gutmann.size() == gutmann_passes);
static_assert(std::size(rcmp) == rcmp_passes);

// A zero byte goes in as the character "0": the pass turns it back.
void put_step_data(const Step& step)
{
    char* text = session.pattern_text;
    std::memset(text, 0, sizeof session.pattern_text);
    session.write_random = 0;
    if (step.kind == write_random) {
        session.write_random = 1;
    } else if (step.kind == write_title) {
        uint16_t date = session.program_stamp.date;
        std::snprintf(text, sizeof session.pattern_text, "Utilitario de destrucción de datos 3.0 (%02u-%02u-%04u)"_cp,
                      unsigned(date >> 5 & 0x0F), unsigned(date & 0x1F), unsigned((date >> 9) + 1980));
    } else {
        std::memcpy(text, step.bytes, step.length);
        if (step.length == 1 && step.bytes[0] == 0) text[0] = '0';
    }
}

int16_t verification(DriveRecord& r) { return session.read_back_mode == 1 ? compare_pass(r, true) : verify_pass(r); }

int16_t run_steps(DriveRecord& r, std::span<const Step> steps)
{
    session.pass_total = int16_t(steps.size() + size_t(compare_passes_added()));
    session.pass_index = 0;
    for (const Step& step : steps) {
        session.write_sector_number = 0;
        if (step.kind != verify) put_step_data(step);
        int16_t result = step.kind == verify ? verification(r) : overwrite_pass(r);
        if (result == pass_stopped) return result;
        ++session.pass_index;
    }
    return compare_passes_added() == 1 ? compare_pass(r, false) : pass_completed;
}

}

void run_method(DriveRecord& r)
{
    // A stop is marked by the pass that was stopped; a refusal or a method
    // of no passes leaves "no pass".
    session.method_end = method_no_pass;
    session.ended_in_pass = 0;
    int16_t result;
    if (session.method_dod == 1) result = run_steps(r, dod);
    else if (session.method_vsitr == 1) result = run_steps(r, vsitr);
    else if (session.method_schneier == 1) result = run_steps(r, schneier);
    else if (session.method_gutmann == 1) result = run_steps(r, gutmann);
    else if (session.method_rcmp == 1) result = run_steps(r, rcmp);
    else {
        result = overwrite_pass(r);
        if (result == pass_completed && compare_passes_added() == 1) {
            session.pass_index = session.custom_passes;
            result = compare_pass(r, false);
        }
    }
    if (result == pass_completed) session.method_end = method_completed;
}
