#include "platform/linux/terminal/key_decoder.h"

#include "platform/cp437.h"

namespace {

constexpr uint8_t esc = 0x1B;

// A sequence longer than this without its final byte is noise, not a key.
constexpr size_t longest_sequence = 32;

// Scan codes of the US layout for the printable ASCII range 20h-7Eh.
constexpr uint8_t printable_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,   //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,   // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,   // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,   // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,         // x y z { | } ~
};

bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Decoded key_of(uint16_t code, size_t used)
{
    if (code == 0) return Decoded{Decoded::skip, used, 0, {}};
    return Decoded{Decoded::key, used, code, {}};
}

Decoded skip_of(size_t used) { return Decoded{Decoded::skip, used, 0, {}}; }
Decoded partial_of() { return Decoded{Decoded::partial, 0, 0, {}}; }

// The numbered keys of the VT "CSI n ~" form.
uint16_t tilde_key(int n)
{
    switch (n) {
    case 1: case 7: return 0x4700;           // Home
    case 2: return 0x5200;                   // Insert
    case 3: return 0x5300;                   // Delete
    case 4: case 8: return 0x4F00;           // End
    case 5: return 0x4900;                   // Page Up
    case 6: return 0x5100;                   // Page Down
    case 11: case 12: case 13: case 14: case 15: return uint16_t((0x3B + n - 11) << 8);   // F1-F5
    case 17: case 18: case 19: case 20: case 21: return uint16_t((0x40 + n - 17) << 8);   // F6-F10
    case 23: return 0x8500;                  // F11
    case 24: return 0x8600;                  // F12
    default: return 0;
    }
}

// Final bytes shared by the CSI and SS3 forms.
uint16_t final_key(uint8_t f)
{
    switch (f) {
    case 'A': return 0x4800;
    case 'B': return 0x5000;
    case 'C': return 0x4D00;
    case 'D': return 0x4B00;
    case 'H': return 0x4700;
    case 'F': return 0x4F00;
    case 'P': return 0x3B00;
    case 'Q': return 0x3C00;
    case 'R': return 0x3D00;
    case 'S': return 0x3E00;
    default: return 0;
    }
}

// Up to three numbers separated by ';'; false when a parameter is malformed.
bool parse_numbers(const uint8_t* p, size_t n, int (&out)[3], int& count)
{
    count = 0;
    int value = -1;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] >= '0' && p[i] <= '9') {
            if (value < 0) value = 0;
            if (value < 100000) value = value * 10 + (p[i] - '0');
        } else if (p[i] == ';') {
            if (count == 3) return false;
            out[count++] = value;
            value = -1;
        } else {
            return false;
        }
    }
    if (count == 3) return value < 0;
    out[count++] = value;
    return true;
}

MouseReport mouse_from_bits(int bits, bool release, int column, int row)
{
    MouseReport m{};
    m.column = column;
    m.row = row;
    int low = bits & 3;
    if (bits & 32) {
        m.kind = MouseReport::motion;
        m.button = low == 3 ? -1 : low;
    } else if (release || low == 3) {
        m.kind = MouseReport::release;
        m.button = low == 3 ? -1 : low;
    } else {
        m.kind = MouseReport::press;
        m.button = low;
    }
    return m;
}

// ESC [ < b ; x ; y M (press, motion) or m (release), 1-based cells.
Decoded decode_sgr_mouse(const uint8_t* b, size_t n, bool timed_out)
{
    size_t i = 3;
    while (i < n && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) ++i;
    if (i == n) {
        if (timed_out || n >= longest_sequence) return skip_of(n);
        return partial_of();
    }
    size_t used = i + 1;
    if (b[i] != 'M' && b[i] != 'm') return skip_of(i);
    int v[3];
    int count;
    if (!parse_numbers(b + 3, i - 3, v, count) || count != 3 || v[0] < 0 || v[1] < 1 || v[2] < 1)
        return skip_of(used);
    if (v[0] & 64) return skip_of(used);     // wheel
    Decoded d{Decoded::mouse, used, 0, {}};
    d.report = mouse_from_bits(v[0], b[i] == 'm', v[1] - 1, v[2] - 1);
    return d;
}

// ESC [ M b x y, each byte offset by 32.
Decoded decode_x10_mouse(const uint8_t* b, size_t n, bool timed_out)
{
    if (n < 6) return timed_out ? skip_of(n) : partial_of();
    int bits = b[3] - 32;
    if (bits < 0 || (bits & 64)) return skip_of(6);
    int column = b[4] > 32 ? b[4] - 33 : 0;
    int row = b[5] > 32 ? b[5] - 33 : 0;
    Decoded d{Decoded::mouse, 6, 0, {}};
    d.report = mouse_from_bits(bits, false, column, row);
    return d;
}

Decoded decode_csi(const uint8_t* b, size_t n, bool timed_out)
{
    if (n < 3) return timed_out ? skip_of(n) : partial_of();
    if (b[2] == '<') return decode_sgr_mouse(b, n, timed_out);
    if (b[2] == 'M') return decode_x10_mouse(b, n, timed_out);
    size_t i = 2;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    size_t params_end = i;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i == n) {
        if (timed_out || n >= longest_sequence) return skip_of(n);
        return partial_of();
    }
    if (b[i] < 0x40 || b[i] > 0x7E) return skip_of(i);    // broken off by another byte
    size_t used = i + 1;
    uint8_t f = b[i];
    if (f == 'Z') return key_of(0x0F00, used);           // Shift-Tab
    if (f == '~') {
        int v[3];
        int count;
        if (!parse_numbers(b + 2, params_end - 2, v, count)) return skip_of(used);
        return key_of(tilde_key(v[0]), used);
    }
    // Modified forms (ESC [ 1 ; 5 A) give the plain key.
    return key_of(final_key(f), used);
}

bool opens_string(uint8_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// Inside a terminal string: swallows up to its end, or all there is when
// the end has not come yet. An ESC not followed by '\' ends the string and
// begins a sequence of its own, as on a terminal.
Decoded decode_string(DecoderState& s, const uint8_t* b, size_t n, bool timed_out)
{
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = b[i];
        bool ends = (c == 0x07 && s.string_opener == ']') || c == 0x18 || c == 0x1A;   // BEL, CAN, SUB
        if (c == esc) {
            if (i + 1 == n) {
                if (i > 0) return skip_of(i);            // perhaps the first half of ST
                if (!timed_out) return partial_of();
                s = DecoderState{};                      // a lone ESC closing a string is the terminal's
                return skip_of(1);
            }
            s = DecoderState{};
            if (b[i + 1] == '\\') return skip_of(i + 2);
            if (i > 0) return skip_of(i);
            return decode_input(s, b, n, timed_out);
        }
        if (ends || ++s.string_length >= longest_terminal_string) {
            s = DecoderState{};
            return skip_of(i + 1);
        }
    }
    return skip_of(n);
}

Decoded decode_escape(DecoderState& s, const uint8_t* b, size_t n, bool timed_out)
{
    if (n == 1) return timed_out ? key_of(0x011B, 1) : partial_of();
    uint8_t c = b[1];
    // ESC P and ESC X are Alt+P and Alt+X when nothing follows them at once.
    if (opens_string(c) && n == 2 && !timed_out) return partial_of();
    if (opens_string(c) && n > 2) {
        s.string_opener = c;
        s.string_length = 2;
        Decoded d = decode_string(s, b + 2, n - 2, timed_out);
        // An ESC that may begin ST, or an event right after an empty string:
        // the opener alone now, the rest at the next call.
        if (d.kind != Decoded::skip) return skip_of(2);
        d.used += 2;
        return d;
    }
    if (c == '\\') return skip_of(2);          // a string's end whose start went astray
    if (c == '[') return decode_csi(b, n, timed_out);
    if (c == 'O') {
        if (n == 2) return timed_out ? key_of(alt_key_for('O'), 2) : partial_of();
        uint16_t k = final_key(b[2]);
        if (k != 0) return key_of(k, 3);
        return key_of(alt_key_for('O'), 2);
    }
    if (is_letter(c)) return key_of(alt_key_for(c), 2);
    return key_of(0x011B, 1);                 // Esc, then whatever follows on its own
}

Decoded decode_utf8(const uint8_t* b, size_t n, bool timed_out)
{
    uint8_t c = b[0];
    size_t need;
    char32_t u;
    if (c >= 0xC2 && c <= 0xDF) { need = 2; u = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { need = 3; u = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { need = 4; u = c & 0x07; }
    else return skip_of(1);
    for (size_t i = 1; i < need; ++i) {
        if (i >= n) return timed_out ? skip_of(n) : partial_of();
        if ((b[i] & 0xC0) != 0x80) return skip_of(i);
        u = u << 6 | (b[i] & 0x3F);
    }
    uint8_t code = unicode_to_cp437(u);
    if (code < 0x80) return skip_of(need);   // no CP437 form
    return key_of(code, need);
}

}

uint16_t key_for_byte(uint8_t c)
{
    switch (c) {
    case 0x08: case 0x7F: return 0x0E08;      // Backspace, whichever the terminal sends
    case 0x09: return 0x0F09;
    case 0x0A: case 0x0D: return 0x1C0D;      // Enter, also where a line sends LF
    case 0x00: return 0x0300;                 // Ctrl-@
    case 0x1B: return 0x011B;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
    }
    if (c < 0x20) return uint16_t(printable_scan['a' + c - 1 - 0x20] << 8 | c);   // Ctrl-letter
    if (c < 0x7F) return uint16_t(printable_scan[c - 0x20] << 8 | c);
    return 0;
}

uint16_t alt_key_for(uint8_t c)
{
    if (!is_letter(c)) return 0;
    return uint16_t(printable_scan[c - 0x20] << 8);
}

Decoded decode_input(DecoderState& state, const uint8_t* bytes, size_t length, bool timed_out)
{
    if (length == 0) return timed_out ? skip_of(0) : partial_of();
    if (state.string_opener != 0) return decode_string(state, bytes, length, timed_out);
    uint8_t c = bytes[0];
    if (c == esc) return decode_escape(state, bytes, length, timed_out);
    if (c >= 0x80) return decode_utf8(bytes, length, timed_out);
    return key_of(key_for_byte(c), 1);
}

Decoded decode_input(const uint8_t* bytes, size_t length, bool timed_out)
{
    DecoderState fresh;
    return decode_input(fresh, bytes, length, timed_out);
}

void mouse_apply(MouseState& state, const MouseReport& report)
{
    state.x = report.column * 8;
    state.y = report.row * 8;
    // Driver order: bit 0 left, bit 1 right, bit 2 middle.
    static constexpr int bit_of[3] = {1, 4, 2};
    int bit = report.button >= 0 && report.button < 3 ? bit_of[report.button] : 0;
    switch (report.kind) {
    case MouseReport::press:
        state.buttons |= bit;
        state.latched |= bit;
        state.latched_shown_ms = -1;
        break;
    case MouseReport::release:
        // The legacy form does not say which button went up.
        state.buttons = bit ? state.buttons & ~bit : 0;
        break;
    case MouseReport::motion:
        state.buttons = bit ? state.buttons | bit : 0;
        break;
    }
}

int mouse_buttons_shown(MouseState& state, int64_t now_ms)
{
    if (state.latched != 0) {
        if (state.latched_shown_ms < 0) state.latched_shown_ms = now_ms;
        else if (now_ms - state.latched_shown_ms >= click_shown_ms) state.latched = 0;
    }
    return state.buttons | state.latched;
}
