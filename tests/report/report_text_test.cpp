// The pieces of a report that need no dialog: path, identification texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/report_text.h"

TEST(ReportPath, BesideTheProgram)
{
    struct Case {
        const char* program;
        const char* expected;
    } cases[] = {
        {"C:\\TOOLS\\VELQOR.EXE", "C:\\TOOLS\\WIPE.RPT"},
        {"C:\\VELQOR.EXE", "C:\\WIPE.RPT"},
        {"/opt/velqor/bin/velqor", "/opt/velqor/bin/WIPE.RPT"},
        {"C:\\A/B\\V.EXE", "C:\\A/B\\WIPE.RPT"},     // the last separator of either kind
        {"/usr/local/bin.d/velqor", "/usr/local/bin.d/WIPE.RPT"},
        {"VELQOR.EXE", "WIPE.RPT"},                 // no directory: the current one
        {"", "WIPE.RPT"},
    };
    for (const auto& c : cases) EXPECT_EQ(report_path(c.program, "WIPE.RPT"), c.expected) << c.program;
}

TEST(IdentifyText, CutAtZeroAndKeepsBlanks)
{
    auto block_of = [](const char* bytes, size_t n) {
        std::vector<uint16_t> block(256, 0);
        for (size_t i = 0; i < n; ++i) {
            uint16_t& w = block[27 + i / 2];
            w = uint16_t(i % 2 ? (w | uint8_t(bytes[i])) : (uint8_t(bytes[i]) << 8));
        }
        return block;
    };
    struct Case {
        const char* bytes;
        size_t length;
        std::string expected;
    } cases[] = {
        {"", 0, "(Not defined)"},                               // all zero
        {"\0XYZ", 4, "(Not defined)"},                          // first byte zero, rest ignored
        {"ST3160815AS", 11, "ST3160815AS"},                     // zero byte in the low half of a word
        {"MAXTOR", 6, "MAXTOR"},                                // zero byte in the high half
        {"AB\0CD", 5, "AB"},
        {"WDC WD400BB-00JHC0                      ", 40, "WDC WD400BB-00JHC0                      "},
    };
    for (const auto& c : cases) {
        auto block = block_of(c.bytes, c.length);
        EXPECT_EQ(identify_text(block.data(), 27, 20), c.expected) << c.bytes;
    }
    // A full field has no terminator of its own and must stop at its end.
    std::vector<uint16_t> block(256, 0x4141);
    EXPECT_EQ(identify_text(block.data(), 23, 4), "AAAAAAAA");
}
