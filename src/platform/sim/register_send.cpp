/*
 * Keeps saved stems in order for tests; the register line stays default.
 */
#include "platform/register_send.h"

#include "platform/sim/sim.h"

void register_set_saved(const std::string& stem) { sim.register_sets.push_back(stem); }

RegisterLine register_line() { return {}; }
