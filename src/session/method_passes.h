// How many passes a session's method runs, with the comparison pass that
// read-back mode adds; the engine sets its pass counter from these, and the
// report names them.
#pragma once
#include <cstdint>

#include "session/session.h"

// Passes of the session's method, or the custom count, with the
// comparison pass that read-back mode adds.
int16_t method_pass_count(const WipeSession& s);

// 1 when read-back mode adds a comparison pass to the session's method: to
// every method that writes anything, but RCMP, whose verifications compare.
int16_t compare_passes_added(const WipeSession& s);
