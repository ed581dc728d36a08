// Terminal bytes into keys and mouse reports. The input pump loops on
// decode_input, so beyond not crashing it must always make progress, never
// wait once the terminal has gone quiet, and hand out only codes and
// positions the rest of the machine can take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/linux/key_decoder.h"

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

    // The whole input as a stream: decode until only a partial sequence is
    // left, then drain it as the pump does when no more bytes come.
    MouseState state{0, 0, 0};
    size_t at = 0, steps = 0;
    bool quiet = false;
    while (at < size) {
        // Each byte is consumed at most once, after at most one wait.
        check(++steps <= 2 * size, "more decoding rounds than bytes");
        Decoded d = decode_input(data + at, size - at, quiet);
        check_event(d, size - at, quiet);
        if (d.kind == Decoded::partial) {
            quiet = true;
            continue;
        }
        if (d.kind == Decoded::mouse) {
            mouse_apply(state, d.report);
            check(state.x >= 0 && state.y >= 0 && state.x % 8 == 0 && state.y % 8 == 0, "driver position");
            check((state.buttons & ~7) == 0, "driver buttons beyond left, right and middle");
        }
        at += d.used;
        quiet = false;
    }
    return 0;
}
