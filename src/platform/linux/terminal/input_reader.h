// Standard input read by a thread of its own as the bytes come, so that
// each chunk keeps the time it arrived and the terminal's size then, even while the program is busy in a long disk request.
// The input pump takes the chunks; nothing else reads standard input.
#pragma once
#include <cstddef>
#include <cstdint>

struct InputChunk {
    int64_t arrived_ms;             // input_clock_ms when the read returned
    bool blind;                     // the terminal was too small for the page
    bool closed;                    // standard input ended or failed: no bytes, and nothing more comes
    uint16_t length;
    uint8_t bytes[1024];
};

// Starts the thread; false when it or its pipe cannot be had. Safe twice.
bool input_reader_start();
// Readable while chunks wait.
int input_reader_fd();
// The next chunk; false when none waits.
bool input_reader_take(InputChunk& chunk);

// Milliseconds of the monotonic clock, the time base of the chunks.
int64_t input_clock_ms();
