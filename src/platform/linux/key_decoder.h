// Bytes from a terminal turned into BIOS key codes and mouse reports.
// Pure: no I/O, no clock, so tests and fuzzers can feed it anything.
#pragma once
#include <cstddef>
#include <cstdint>

struct MouseReport {
    enum Kind { press, release, motion } kind;
    int button;                     // 0 left, 1 middle, 2 right, -1 none
    int column, row;                // 0-based cells
};

struct Decoded {
    enum Kind {
        key,                        // `code` holds the BIOS code
        mouse,                      // `report` holds it
        skip,                       // bytes that make no key (unknown sequences, stray bytes)
        partial,                    // a sequence that may still go on: wait for more bytes
    } kind;
    size_t used;                    // bytes consumed (0 for partial)
    uint16_t code;                  // the key's BIOS code
    MouseReport report;             // the mouse report
};

// Decodes the first event at the head of `bytes`. With `timed_out`, no more
// bytes are coming soon: a lone ESC is the Esc key, ESC O is Alt+O, and any
// other unfinished sequence is dropped. Never returns partial then, and
// never uses 0 bytes of a non-empty input.
Decoded decode_input(const uint8_t* bytes, size_t length, bool timed_out);

// The driver's view of the mouse: position in its units (8 per column,
// 8 per row) and buttons (bit 0 left, bit 1 right).
struct MouseState {
    int x, y;
    int buttons;
};
void mouse_apply(MouseState& state, const MouseReport& report);

// The PC's code for a plain character byte (ASCII or a control character),
// or 0 when no key makes it.
uint16_t key_for_byte(uint8_t c);
// Alt with a letter key: the letter's scan code, character 0 (0 for a non-letter).
uint16_t alt_key_for(uint8_t c);
