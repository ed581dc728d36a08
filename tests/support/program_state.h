// Every process-wide record back to its value at program start, over a
// fresh simulated PC.
#pragma once
#include "family/main_screen.h"
#include "support/engine_state.h"

inline void reset_program_state()
{
    reset_engine_state();
    list_selection = 0;
    highlight_entry = 3;
}
