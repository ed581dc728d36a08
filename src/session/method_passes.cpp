#include "session/method_passes.h"

#include "session/method_table.h"
#include "session/session.h"

int16_t method_pass_count()
{
    const Method& m = chosen_method();
    int16_t steps = is_custom(m) ? session.custom_passes : int16_t(m.steps.size());
    return int16_t(steps + compare_passes_added());
}

int16_t compare_passes_added()
{
    const Method& m = chosen_method();
    if (session.read_back_mode != 1 || verifies_itself(m)) return 0;
    return written_passes(m) > 0 ? 1 : 0;
}
