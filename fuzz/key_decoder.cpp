// Terminal bytes into keys and mouse reports. The input pump loops on
// decode_input, so beyond not crashing it must always make progress, never
// wait once the terminal has gone quiet, and hand out only codes and
// positions the rest of the machine can take; a terminal string it is
// inside of must end or be given up within its bound. The same bytes are
// also fed as timed chunks, cut and spaced by the input itself, through
// the pump's own decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>

#include "platform/linux/terminal/key_decoder.h"
#include "platform/linux/terminal/timed_input.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
}

void check_event(const Decoded& d, size_t length, bool timed_out)
{
    switch (d.kind) {
    case Decoded::partial:
        check(!timed_out, "waits for more bytes after the terminal went quiet");
        check(d.used == 0, "a partial sequence consumed bytes");
        return;
    case Decoded::key: {
        check(d.code != 0, "key with code 0");
        uint8_t scan = uint8_t(d.code >> 8), character = uint8_t(d.code);
        // No scan code only for a code page 437 letter typed as UTF-8.
        if (scan == 0) check(character >= 0x80, "key without a scan code");
        check(scan < 0x90, "scan code beyond the keyboard");
        break;
    }
    case Decoded::mouse: {
        const MouseReport& m = d.report;
        check(m.kind == MouseReport::press || m.kind == MouseReport::release || m.kind == MouseReport::motion,
              "mouse report of no kind");
        check(m.button >= -1 && m.button <= 2, "mouse button out of range");
        check(m.kind != MouseReport::press || m.button >= 0, "press of no button");
        check(m.column >= 0 && m.row >= 0, "mouse position before the first cell");
        check(m.column < 1000000 && m.row < 1000000, "mouse position overflows the driver units");
        break;
    }
    case Decoded::skip:
        break;
    default:
        check(false, "event of no kind");
    }
    if (length == 0) return;
    check(d.used >= 1, "no progress on a non-empty input");
    check(d.used <= length, "used more bytes than there were");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The head of the input, as the pump sees it before and after its timeout.
    for (bool timed_out : {false, true}) check_event(decode_input(data, size, timed_out), size, timed_out);

    // The whole input as a stream, carrying the decoder's state: decode
    // until only a partial sequence is left, then drain it as the pump does
    // when no more bytes come.
    MouseState state{};
    DecoderState decoder;
    size_t at = 0, steps = 0, in_string = 0;
    bool quiet = false;
    while (at < size) {
        // Each byte is consumed at most once, after at most one wait; a
        // string's opener may be read twice (once to see what follows it).
        check(++steps <= 3 * size, "more decoding rounds than bytes");
        Decoded d = decode_input(decoder, data + at, size - at, quiet);
        check_event(d, size - at, quiet);
        if (d.kind == Decoded::partial) {
            quiet = true;
            continue;
        }
        if (d.kind == Decoded::mouse) {
            mouse_apply(state, d.report);
            check(state.x >= 0 && state.y >= 0 && state.x % 8 == 0 && state.y % 8 == 0, "driver position");
            check((state.buttons & ~7) == 0, "driver buttons beyond left, right and middle");
            check(((state.buttons | state.latched) & ~7) == 0, "latched buttons beyond left, right and middle");
        }
        if (decoder.string_opener != 0) {
            check(d.kind == Decoded::skip, "an event from inside a terminal string");
            in_string += d.used;
            check(in_string <= longest_terminal_string, "a terminal string past its bound");
            check(decoder.string_length < longest_terminal_string, "a string's length past its bound");
        } else {
            in_string = 0;
        }
        at += d.used;
        quiet = false;
    }

    // Timed chunks: each input byte below 8 ends a chunk, and its value sets
    // the pause before the next one, from none to well past every timeout.
    static constexpr int64_t pauses[8] = {0, 1, 20, 49, 50, 51, 499, 600};
    TimedInput timed;
    std::deque<uint16_t> keys;
    MouseState mouse{};
    int64_t now = 0;
    size_t from = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] >= 8) continue;
        timed_input_add(timed, data + from, i - from, now, i < size && (data[i] & 1));
        timed_input_decode(timed, now, keys, 64, mouse);
        check(keys.size() <= 64, "more keys queued than the limit");
        check(timed.bytes.size() == timed.arrived_ms.size() && timed.bytes.size() == timed.blind.size(),
              "bytes and their times apart");
        check(timed.bytes.size() <= 64, "undecoded bytes pile up");
        int64_t wait = timed_input_wait_ms(timed, now);
        check(wait <= escape_ms, "a wait longer than the escape timeout");
        check((wait < 0) == timed.bytes.empty(), "a wait with nothing to wait for");
        if (i < size) now += pauses[data[i]];
        from = i + 1;
        keys.clear();
    }
    // Once the terminal is quiet, nothing is left waiting.
    timed_input_decode(timed, now + escape_ms, keys, 64, mouse);
    check(timed.bytes.empty(), "bytes left after the terminal went quiet");
    return 0;
}
