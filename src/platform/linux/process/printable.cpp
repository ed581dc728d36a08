/*
 * Makes text of unknown origin fit to show on one line. printable walks the bytes and asks
 * printable_length about each position: a valid character is copied whole, anything else becomes
 * an escape for one byte, and the walk resumes at the next.
 */
#include "platform/linux/process/printable.h"

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence of a printable character at the
// start of `s`, or 0.
size_t printable_length(std::string_view s)
{
    auto byte = [&](size_t i) { return uint8_t(s[i]); };
    uint8_t lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || s.size() < n) return 0;
    // The mask keeps the lead byte's payload: for C3 A9, C3 & 1F is 3, and 3 << 6 | 29 gives E9.
    uint32_t code = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    if (code < 0xA0) return 0;
    return n;
}

}

std::string printable(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char c = text[0];
        size_t n = printable_length(text);
        // Tested before the copy, since a backslash is printable too; doubling it keeps a literal
        // "\n" in the text distinct from an escaped line end.
        if (c == '\\') {
            out += "\\\\";
            n = 1;
        } else if (n > 0) {
            out.append(text.substr(0, n));
        } else {
            n = 1;
            if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c == '\r') out += "\\r";
            else {
                uint8_t b = uint8_t(c);
                out += {'\\', 'x', hex[b >> 4], hex[b & 15]};
            }
        }
        text.remove_prefix(n);
    }
    return out;
}
