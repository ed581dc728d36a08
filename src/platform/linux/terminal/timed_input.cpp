/*
 * Turns terminal bytes into keys and mouse reports by content and arrival time. Adding appends to
 * four parallel arrays, and decoding takes finished events off the front of all four together.
 * What stays behind is an unfinished head, and the wait function tells how long until decoding
 * again can settle it.
 */
#include "platform/linux/terminal/timed_input.h"

void timed_input_add(TimedInput& in, const uint8_t* bytes, size_t length, int64_t arrived_ms, bool blind)
{
    in.bytes.insert(in.bytes.end(), bytes, bytes + length);
    in.arrived_ms.insert(in.arrived_ms.end(), length, arrived_ms);
    in.blind.insert(in.blind.end(), length, uint8_t(blind));
    // The counter goes up once a call, so the bytes of one read share a number and the next read's
    // differ.
    in.read.insert(in.read.end(), length, ++in.reads);
}

void timed_input_decode(TimedInput& in, int64_t now_ms, std::deque<uint16_t>& keys, size_t key_limit,
                        MouseState& mouse)
{
    const size_t n = in.bytes.size();
    size_t at = 0;
    while (at < n) {
        int64_t before = at > 0 ? in.arrived_ms[at - 1] : in.last_ms;
        // With the last byte at 1000 and this one at 1500, an open string is dropped and the byte
        // is decoded afresh.
        if (in.decoder.string_opener != 0 && in.arrived_ms[at] - before >= string_pause_ms) in.decoder = DecoderState{};
        // The run of bytes that came close together: no event reaches past it.
        size_t end = at + 1;
        while (end < n && in.arrived_ms[end] - in.arrived_ms[end - 1] < escape_ms) ++end;
        // Arrivals 100, 130 and 190 make a run of the first two; the later third byte already
        // proves the pause, otherwise the clock must.
        bool quiet = end < n || now_ms - in.arrived_ms[end - 1] >= escape_ms;
        bool waiting = false;
        while (at < end) {
            Decoded d = decode_input(in.decoder, in.bytes.data() + at, end - at, quiet);
            if (d.kind == Decoded::partial) {
                waiting = true;
                break;
            }
            // Alt made of an ESC and a character that came in two reads is
            // Esc, then the character: a cancel never turns into a choice.
            if (d.kind == Decoded::key && d.used == 2 && in.bytes[at] == 0x1B && in.read[at] != in.read[at + 1])
                d = Decoded{Decoded::key, 1, key_for_byte(0x1B), {}};
            // At least one byte is consumed, or the loop would never end.
            size_t used = d.used > 0 ? d.used : 1;
            bool blind = false;
            // One blind byte drops the whole event, though its bytes are still consumed.
            for (size_t i = at; i < at + used; ++i) blind = blind || in.blind[i];
            at += used;
            if (blind) continue;
            if (d.kind == Decoded::key && keys.size() < key_limit) keys.push_back(d.code);
            if (d.kind == Decoded::mouse) mouse_apply(mouse, d.report);
        }
        if (waiting) break;
    }
    if (at == 0) return;
    // Read before the erase below removes that entry.
    in.last_ms = in.arrived_ms[at - 1];
    in.bytes.erase(in.bytes.begin(), in.bytes.begin() + long(at));
    in.arrived_ms.erase(in.arrived_ms.begin(), in.arrived_ms.begin() + long(at));
    in.blind.erase(in.blind.begin(), in.blind.begin() + long(at));
    in.read.erase(in.read.begin(), in.read.begin() + long(at));
}

int64_t timed_input_wait_ms(const TimedInput& in, int64_t now_ms)
{
    if (in.bytes.empty()) return -1;
    // Counted from the newest byte: arrived at 1000 and asked at 1030, 20 are left.
    int64_t left = in.arrived_ms.back() + escape_ms - now_ms;
    return left < 0 ? 0 : left;
}
