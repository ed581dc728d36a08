/*
 * Picks one of two values by a single comparison; equal arguments return b, the same number.
 */
#include "drive/min_max.h"

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }
uint32_t max_u32(uint32_t a, uint32_t b) { return a > b ? a : b; }
