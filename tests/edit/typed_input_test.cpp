// What the operator types into the editor's dialogs: sector numbers and
// search texts, and finding the latter.
#include <gtest/gtest.h>

#include "edit/pattern.h"
#include "edit/sector_number.h"

namespace {

TEST(TypedInput, SectorNumbers)
{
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
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(TypedInput, SearchPatterns)
{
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_pattern(data, c.from, c.pattern, c.ignore_case), c.expected);
    }
}

}
