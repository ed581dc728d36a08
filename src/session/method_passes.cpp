/*
 * Counts a session's passes from its method's steps, verifications included, plus at most one
 * comparison pass: VSITR gives 7, or 8 with read-back.
 */
#include "session/method_passes.h"

#include "session/method_table.h"

int16_t method_pass_count(const WipeSession& s)
{
    const Method& m = chosen_method(s);
    int16_t steps = is_custom(m) ? s.custom_passes : int16_t(m.steps.size());
    return int16_t(steps + compare_passes_added(s));
}

int16_t compare_passes_added(const WipeSession& s)
{
    const Method& m = chosen_method(s);
    if (s.read_back_mode != 1 || verifies_itself(m)) return 0;
    // A custom count of zero adds nothing.
    return written_passes(s, m) > 0 ? 1 : 0;
}
