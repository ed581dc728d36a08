// The characters the screens draw, as the terminal shows them.
#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <wchar.h>

#include "platform/cp437.h"

namespace {

struct Glyph {
    uint8_t code;
    char32_t unicode;
};

const Glyph drawn[] = {
    {0xBA, U'║'}, {0xCD, U'═'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},
    {0xB3, U'│'}, {0xC4, U'─'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
    {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xDB, U'█'}, {0xDF, U'▀'}, {0xDC, U'▄'},
    {0xA0, U'á'}, {0x82, U'é'}, {0xA1, U'í'}, {0xA2, U'ó'}, {0xA3, U'ú'}, {0xA4, U'ñ'},
    {0xA5, U'Ñ'}, {0x81, U'ü'}, {0x90, U'É'}, {0xA8, U'¿'}, {0xAD, U'¡'}, {0x87, U'ç'},
    {0x85, U'à'}, {0x8A, U'è'}, {0x95, U'ò'}, {0x83, U'â'}, {0x93, U'ô'}, {0xF8, U'°'},
    {0x10, U'►'}, {0x11, U'◄'}, {0x1E, U'▲'}, {0x1F, U'▼'}, {0xFE, U'■'}, {0xFA, U'·'},
    {0x00, U' '}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'},
};

TEST(Cp437, GlyphsTheScreensDraw)
{
    for (const Glyph& g : drawn)
        EXPECT_EQ(uint32_t(cp437_to_unicode(g.code)), uint32_t(g.unicode)) << "code " << int(g.code);
}

// Every code but the blank-like 00h has a glyph of its own, and typing that
// glyph gives the code back.
TEST(Cp437, EveryCodeHasItsOwnGlyph)
{
    std::set<char32_t> seen;
    for (int c = 1; c < 256; ++c) {
        char32_t u = cp437_to_unicode(uint8_t(c));
        EXPECT_TRUE(seen.insert(u).second) << "code " << c << " shares U+" << std::hex << uint32_t(u);
        if (c >= 0x20 && c != 0x7F) {
            EXPECT_EQ(unicode_to_cp437(u), c) << "code " << c;
        }
    }
}

// The terminal draws one cell a character: a wide or zero-width glyph
// would shift the rest of the row.
TEST(Cp437, EveryGlyphIsOneCellWide)
{
    const char* locale = std::setlocale(LC_CTYPE, "C.UTF-8");
    if (!locale) GTEST_SKIP() << "no C.UTF-8 locale on this machine";
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(wcwidth(wchar_t(cp437_to_unicode(uint8_t(c)))), 1) << "code " << c;
    std::setlocale(LC_CTYPE, "C");
}

}
