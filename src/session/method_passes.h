// How many passes each method runs: the method tables of the wipe engine
// are checked against these, and the report names them.
#pragma once
#include <cstdint>

constexpr int16_t dod_passes = 3;
constexpr int16_t vsitr_passes = 7;
constexpr int16_t schneier_passes = 7;
constexpr int16_t gutmann_passes = 35;
constexpr int16_t rcmp_passes = 6;          // three overwrites, each verified

// Passes of the session's method, or the custom count, with the
// comparison pass that read-back mode adds.
int16_t method_pass_count();

// 1 when read-back mode adds a comparison pass to the session's method: to
// every method that writes anything, but RCMP, whose verifications compare.
int16_t compare_passes_added();
