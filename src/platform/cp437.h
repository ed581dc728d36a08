// Code page 437. Source files are UTF-8; every text the program shows or
// writes is turned into CP437 once, at compile time, with the _cp suffix:
//   constexpr auto title = "Parámetros"_cp;   // title.c_str() holds A0h
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character shown for a CP437 byte (0 gives a blank).
char32_t cp437_to_unicode(uint8_t c);
// The CP437 byte for a Unicode character, or '?' where it has none.
uint8_t unicode_to_cp437(char32_t u);
// A CP437 byte string as UTF-8.
std::string cp437_to_utf8(const std::string& s);
// The length of the well-formed UTF-8 character at the start of `s`, its
// code point in `u`; 0 for a malformed one (a stray or missing continuation
// byte, an overlong form, a surrogate, beyond U+10FFFF) or an empty `s`.
size_t utf8_character(std::string_view s, char32_t& u);

namespace cp437_detail {

constexpr char32_t table_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr uint8_t from_unicode(char32_t u)
{
    if (u < 0x80) return uint8_t(u);
    for (int i = 0; i < 128; ++i)
        if (table_high[i] == u) return uint8_t(0x80 + i);
    return '?';
}

template <size_t N>
struct Utf8Literal {
    char bytes[N];
    constexpr Utf8Literal(const char (&s)[N])
    {
        for (size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <size_t N>
struct Text {
    char bytes[N + 1];
    size_t length;
    constexpr const char* c_str() const { return bytes; }
    constexpr size_t size() const { return length; }
    std::string str() const { return std::string(bytes, length); }
    constexpr operator const char*() const { return bytes; }
};

template <Utf8Literal S>
constexpr auto convert()
{
    constexpr size_t n = sizeof(S.bytes);
    Text<n> out{};
    size_t o = 0;
    for (size_t i = 0; i + 1 < n;) {
        auto c = static_cast<unsigned char>(S.bytes[i]);
        char32_t u;
        if (c < 0x80) { u = c; i += 1; }
        else if ((c & 0xE0) == 0xC0) { u = char32_t(c & 0x1F) << 6 | (S.bytes[i + 1] & 0x3F); i += 2; }
        else if ((c & 0xF0) == 0xE0) {
            u = char32_t(c & 0x0F) << 12 | char32_t(S.bytes[i + 1] & 0x3F) << 6 | (S.bytes[i + 2] & 0x3F);
            i += 3;
        } else { u = '?'; i += 4; }
        out.bytes[o++] = char(from_unicode(u));
    }
    out.bytes[o] = 0;
    out.length = o;
    return out;
}

}

template <cp437_detail::Utf8Literal S>
constexpr auto operator""_cp()
{
    return cp437_detail::convert<S>();
}
