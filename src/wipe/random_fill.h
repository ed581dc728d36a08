// The pseudo-random generator of the random passes and the buffer fills made
// from it. The generator is the classic linear congruential one, so a random
// pass writes the same bytes for the same seed on every machine.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t random_multiplier = 22695477;
constexpr uint32_t random_increment = 1;

extern uint32_t random_state;

void random_seed(uint16_t seed);
// 0 to 32,767: bits 16 to 30 of the new state.
inline uint16_t random_next()
{
    random_state = random_state * random_multiplier + random_increment;
    return uint16_t(random_state >> 16 & 0x7FFF);
}

// The low bytes of the next `length` values, in order, of any length: whole
// blocks of 64 in lanes, the rest one value at a time. The generator ends
// where stepping one value at a time would have left it.
void random_bytes(uint8_t* out, size_t length);

// One random transfer's buffer. At a boundary every byte reseeds the
// generator with its next value and takes the low byte of the one after;
// otherwise one reseed, then the low bytes of the following values.
void random_transfer(uint8_t* out, size_t length, bool boundary);
