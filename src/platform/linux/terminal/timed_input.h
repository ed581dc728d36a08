// Bytes from the terminal with the time each came, the read that brought
// it and whether the operator could see the page then, turned into keys and
// mouse state. Pure: the clock comes in as an argument, so tests can set any
// arrival.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/linux/terminal/key_decoder.h"

// A lone ESC is the Esc key once this long has passed with nothing after it,
// and bytes this far apart never make one key, however they were read.
// ESC and one character are Alt only when one read brought both: a terminal
// writes Alt+key whole, while Esc then a key are two presses however close.
// A sequence (ESC [, ESC O) is still put together over reads.
constexpr int64_t escape_ms = 50;
// A terminal sends its strings whole: one left open this long is over.
constexpr int64_t string_pause_ms = 500;

struct TimedInput {
    std::vector<uint8_t> bytes;         // not yet decoded
    std::vector<int64_t> arrived_ms;    // one a byte
    std::vector<uint8_t> blind;         // one a byte: typed while the page could not be seen
    std::vector<uint32_t> read;         // one a byte: which call of timed_input_add brought it
    uint32_t reads = 0;
    DecoderState decoder;
    int64_t last_ms = 0;                // arrival of the last byte decoded
};

void timed_input_add(TimedInput& in, const uint8_t* bytes, size_t length, int64_t arrived_ms, bool blind);

// Decodes all that can be at `now_ms`. Keys go to `keys` while it holds
// fewer than `key_limit`; mouse reports to `mouse`. What blind bytes make is
// dropped, not kept for later.
void timed_input_decode(TimedInput& in, int64_t now_ms, std::deque<uint16_t>& keys, size_t key_limit,
                        MouseState& mouse);

// Milliseconds until the unfinished head times out (0: it has), or -1 when
// nothing waits.
int64_t timed_input_wait_ms(const TimedInput& in, int64_t now_ms);
