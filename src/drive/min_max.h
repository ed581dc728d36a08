// The smaller and the larger of two unsigned 32-bit values.
#pragma once
#include <cstdint>

uint32_t min_u32(uint32_t a, uint32_t b);
uint32_t max_u32(uint32_t a, uint32_t b);
