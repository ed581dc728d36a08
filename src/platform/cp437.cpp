/*
 * Maps CP437 bytes to Unicode and back through two glyph tables, the high one shared with the
 * header's compile-time conversion, and decodes single UTF-8 characters without either table.
 */
#include "platform/cp437.h"

namespace {

// The glyphs of the control range, as the PC's character generator draws them.
constexpr char32_t table_low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Needs no four-byte form, since every code point it gets comes from the tables or is ASCII, all
// below 10000h; E9h becomes C3h A9h.
void put_utf8(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

}

char32_t cp437_to_unicode(uint8_t c)
{
    if (c < 0x20) return table_low[c];
    if (c == 0x7F) return 0x2302;
    if (c < 0x80) return c;
    return cp437_detail::table_high[c - 0x80];
}

// Only the high table is searched, so a control-range glyph such as U+263A gives '?', not 01h.
uint8_t unicode_to_cp437(char32_t u)
{
    return cp437_detail::from_unicode(u);
}

std::string cp437_to_utf8(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) put_utf8(out, cp437_to_unicode(c));
    return out;
}

// `u` may already be changed when 0 is returned.
size_t utf8_character(std::string_view s, char32_t& u)
{
    if (s.empty()) return 0;
    uint8_t lead = uint8_t(s[0]);
    size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
             : lead >= 0xF0 && lead <= 0xF4                   ? 4
                                                              : 0;
    if (n == 0 || s.size() < n) return 0;
    // The mask keeps the lead's payload bits: 0Fh when n is 3.
    u = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        uint8_t b = uint8_t(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        u = u << 6 | (b & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0h 80h 80h decodes to 0, under least[3], so it is refused as overlong.
    if (u < least[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return 0;
    return n;
}
