#include <gtest/gtest.h>

#include "platform/linux/process/printable.h"

namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndKeepsText)
{
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"/dev/sdb", "/dev/sdb"},
        {"/tmp/disco ñandú.img", "/tmp/disco ñandú.img"},          // UTF-8 stays
        {"a\x1b[2Jb", "a\\x1b[2Jb"},                              // C0
        {"a\nb\tc\x7f", "a\\nb\\tc\\x7f"},                         // line ends by name, DEL
        {"a\xc2\x9b" "31m", "a\\xc2\\x9b31m"},                     // C1 written in UTF-8
        {"a\x9b" "31m", "a\\x9b31m"},                              // a stray byte
        {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},     // overlong, surrogate
        {"\xe2\x82", "\\xe2\\x82"},                                // cut short
        {"back\\slash", "back\\\\slash"},                            // doubled
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

}
