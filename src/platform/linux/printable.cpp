#include "platform/linux/printable.h"

#include <cstdint>

namespace {

// Length of the well-formed UTF-8 character at the start of `s`, 0 when it
// is not one (a stray, overlong or surrogate sequence). `code` gets its value.
size_t utf8_length(std::string_view s, uint32_t& code)
{
    auto byte = [&](size_t i) { return uint8_t(s[i]); };
    uint8_t b = byte(0);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    code = n == 1 ? b : uint32_t(b & (0x7F >> n));
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    static constexpr uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool control(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == '\\'; }

}

std::string printable(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        uint32_t code = 0;
        size_t n = utf8_length(text, code);
        if (n == 0 || control(code)) {
            // A C1 character written in UTF-8 is escaped byte by byte too.
            size_t bytes = n == 0 ? 1 : n;
            for (size_t i = 0; i < bytes; ++i) {
                uint8_t b = uint8_t(text[i]);
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            n = bytes;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}
