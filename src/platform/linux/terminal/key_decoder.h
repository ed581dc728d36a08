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

// What the decoder carries from one read to the next: a string the terminal
// sends of its own (OSC ESC ], DCS ESC P, SOS ESC X, PM ESC ^, APC ESC _,
// each up to BEL for OSC or ST ESC \) is swallowed as it comes, over as many
// reads as it takes, and never turns into keys.
struct DecoderState {
    uint8_t string_opener = 0;      // the byte after its ESC while inside one, else 0
    size_t string_length = 0;       // bytes of it swallowed so far
};

// Decodes the first event at the head of `bytes`. With `timed_out`, no more
// bytes are coming soon: a lone ESC is the Esc key, ESC O is Alt+O, and any
// other unfinished sequence is dropped. Never returns partial then, and
// never uses 0 bytes of a non-empty input.
Decoded decode_input(DecoderState& state, const uint8_t* bytes, size_t length, bool timed_out);
// The same from a fresh state, for a single event.
Decoded decode_input(const uint8_t* bytes, size_t length, bool timed_out);

// A terminal string longer than this is given up: what follows is read as keys.
constexpr size_t longest_terminal_string = 4096;

// The driver's view of the mouse: position in its units (8 per column,
// 8 per row) and buttons (bit 0 left, bit 1 right).
struct MouseState {
    int x, y;
    int buttons;
    // Presses the driver has not shown for long yet: a click read whole,
    // press and release together, still shows the button down.
    int latched;
    int64_t latched_shown_ms;       // when a poll first showed them, or -1
};
void mouse_apply(MouseState& state, const MouseReport& report);

// How long a latched press stays shown after a poll first showed it: the
// logic tests the button several times in one look at the mouse.
constexpr int64_t click_shown_ms = 50;
// The buttons the driver answers at `now_ms`: those down and those latched.
int mouse_buttons_shown(MouseState& state, int64_t now_ms);

// The PC's code for a plain character byte (ASCII or a control character),
// or 0 when no key makes it.
uint16_t key_for_byte(uint8_t c);
// Alt with a letter key: the letter's scan code, character 0 (0 for a non-letter).
uint16_t alt_key_for(uint8_t c);
