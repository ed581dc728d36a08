// What the operator types into the editor's dialogs: sector numbers and
// search texts, and finding the latter.
#include <gtest/gtest.h>

#include "edit/pattern.h"
#include "edit/sector_number.h"

namespace {

// Checks how typed sector numbers and search texts become values, and where the byte search finds
// a pattern. The two parsers run through tables of accepted and refused input. The search is tried
// on a short text with known offsets, then compared with a plain loop over pseudo-random data. In
// both, a result equal to the data's size means that nothing was found.
TEST(TypedInput, SectorNumbers)
{
    // Digits alone are decimal and a final h of either case makes them hexadecimal, so "FF" is
    // refused while "FFh" is 255. Blanks are dropped at the ends but not inside. A value past 2^64
    // - 1 is refused, not wrapped.
    struct Case {
        const char* typed;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"2048", true, 2048},       {"800h", true, 2048},  {"800H", true, 2048},
        {" 63 ", true, 63},         {"FFh", true, 255},    {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},                {"FFFFFFFFFFFFFFFFFh", false, 0},
        {"", false, 0},             {"h", false, 0},       {"FF", false, 0},
        {"-1", false, 0},           {"12 34", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        uint64_t v = 0;
        EXPECT_EQ(parse_sector_number(c.typed, v), c.ok);
        // The value counts only on success; nothing is expected of it after a refusal.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(TypedInput, SearchPatterns)
{
    // In hex, digits must pair up between blanks: "55aa0d" is three bytes, but "5 5" is refused
    // though it has two digits. An empty text is no pattern.
    struct Case {
        const char* typed;
        bool hex, ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"AB", false, true, {'A', 'B'}},
        {"55 AA", true, true, {0x55, 0xAA}},
        {"55aa0d", true, true, {0x55, 0xAA, 0x0D}},
        {"5 5", true, false, {}},
        {"55A", true, false, {}},
        {"zz", true, false, {}},
        {"", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<uint8_t> out;
        EXPECT_EQ(parse_pattern(c.typed, c.hex, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.bytes);
        }
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(parse_pattern(std::string(65, 'x'), false, out)) << "longer than a search carries";
}

TEST(TypedInput, FindingAPattern)
{
    // "..Año NUEVO, año nuevo" in code page 437: "ñ" is A4h, "Ñ" A5h.
    const std::string text = "..A\xA4o NUEVO, a\xA4o nuevo";
    std::vector<uint8_t> data(text.begin(), text.end());
    auto bytes = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> upper = bytes("A\xA5O NUEVO");
    // The text is 22 bytes long, with "NUEVO" at 6 and "nuevo" at 17. Searching from 7 therefore
    // skips the first, and an exact search never sees it.
    struct Case {
        const char* name;
        std::vector<uint8_t> pattern;
        size_t from;
        bool ignore_case;
        size_t expected;
    } cases[] = {
        {"exact", bytes("nuevo"), 0, false, text.size() - 5},
        {"folded", bytes("nuevo"), 0, true, 6},
        {"from past the first", bytes("nuevo"), 7, true, text.size() - 5},
        {"accented capital folded", upper, 0, true, 2},
        {"accented capital exact", upper, 0, false, text.size()},
        {"at the very end", bytes("vo"), 0, false, text.size() - 2},
        {"absent", bytes("viejo"), 0, true, text.size()},
        {"start past the end", bytes("A"), 100, true, text.size()},
        {"accented letters alone", {0xA5}, 0, true, 3},
        {"a letter where only bit 20h differs", bytes("@"), 0, true, text.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_pattern(data, c.from, c.pattern, c.ignore_case), c.expected);
    }
}

// The folded search finds what a byte-by-byte comparison finds, wherever
// the match falls against its eight-byte steps.
TEST(TypedInput, FoldedSearchAgreesWithTheSlowWay)
{
    // A fixed seed, so that a failing round comes back the same on the next run.
    uint32_t seed = 12345;
    // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat after
    // short periods.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    // Few values, so that matches and near misses are common. '@' and '`' differ by bit 20h just
    // as a letter's two cases do, yet must not fold; A4h and A5h must, though they differ in
    // another bit.
    const uint8_t alphabet[] = {'a', 'A', 'b', 'B', '@', '`', ' ', 0xA4, 0xA5, 0x00};
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> data(size_t(next() % 64 + 1)), pattern(size_t(next() % 4 + 1));
        for (uint8_t& b : data) b = alphabet[next() % sizeof alphabet];
        for (uint8_t& b : pattern) b = alphabet[next() % sizeof alphabet];
        size_t from = next() % (data.size() + 1);
        // Doubles as "not found" and as the loop's sign to go on. No match can start there, since
        // the pattern has at least one byte.
        size_t slow = data.size();
        auto folded = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c == 0xA5 ? uint8_t(0xA4) : c; };
        // Written as a sum because the pattern may be longer than the data, and an unsigned
        // difference would then wrap.
        for (size_t i = from; i + pattern.size() <= data.size() && slow == data.size(); ++i) {
            bool same = true;
            for (size_t k = 0; k < pattern.size(); ++k) same = same && folded(data[i + k]) == folded(pattern[k]);
            if (same) slow = i;
        }
        ASSERT_EQ(find_pattern(data, from, pattern, true), slow) << "round " << round;
    }
}

}
