// Terminal bytes with the time they came: when ESC and a letter are one key,
// the strings a terminal sends of its own, what comes while the terminal is
// too small, and a click read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminal/timed_input.h"

namespace {

struct Chunk {
    int64_t at_ms;
    std::string bytes;
    bool blind = false;
};

struct TimedCase {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<uint16_t> keys;         // once all is decoded, the terminal quiet since
};
void PrintTo(const TimedCase& c, std::ostream* os) { *os << c.name; }

// Each chunk decoded as the pump would when it comes, then once more long
// after the last.
std::vector<uint16_t> keys_of(const std::vector<Chunk>& chunks, MouseState* mouse = nullptr)
{
    TimedInput in;
    std::deque<uint16_t> keys;
    MouseState m{};
    for (const Chunk& c : chunks) {
        timed_input_add(in, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.at_ms, c.blind);
        timed_input_decode(in, c.at_ms, keys, 10000, m);
    }
    timed_input_decode(in, chunks.back().at_ms + 1000, keys, 10000, m);
    EXPECT_TRUE(in.bytes.empty()) << "bytes left undecoded";
    if (mouse) *mouse = m;
    return {keys.begin(), keys.end()};
}

class TimedDecoding : public testing::TestWithParam<TimedCase> {};

TEST_P(TimedDecoding, GivesTheKeys) { EXPECT_EQ(keys_of(GetParam().chunks), GetParam().keys); }

constexpr uint16_t esc_key = 0x011B, alt_u = 0x1600, alt_p = 0x1900, key_a = 0x1E61, key_u = 0x1675, up = 0x4800;
constexpr uint16_t alt_o = 0x1800, key_o = 0x186F, key_capital_o = 0x184F, key_capital_p = 0x1950, e_acute = 0x0082;

const TimedCase timed_cases[] = {
    {"EscAndLetterTogetherAreAlt", {{0, "\x1bu"}}, {alt_u}},
    // Esc then a letter in two reads, however close, are two presses: at a
    // question Esc then "o" is a cancel, never Alt+O, its OK.
    {"EscAndLetterInTwoReadsStayTwo", {{0, "\x1b"}, {30, "u"}}, {esc_key, key_u}},
    {"EscThenOTwentyMsApartStayTwo", {{0, "\x1b"}, {20, "o"}}, {esc_key, key_o}},
    {"EscThenOAtOnceStayTwo", {{0, "\x1b"}, {0, "o"}}, {esc_key, key_o}},
    {"AltOInOneReadIsAlt", {{0, "\x1bo"}}, {alt_o}},
    {"EscThenCapitalOInTwoReadsStayTwo", {{0, "\x1b"}, {10, "O"}}, {esc_key, key_capital_o}},
    {"EscThenCapitalPInTwoReadsStayTwo", {{0, "\x1b"}, {10, "P"}}, {esc_key, key_capital_p}},
    {"LetterAfterAnAltInTheSameReadIsItself", {{0, "\x1bu"}, {10, "o"}}, {alt_u, key_o}},
    // Sequences are put together over reads as before.
    {"ArrowSplitAfterEsc", {{0, "\x1b"}, {5, "[A"}}, {up}},
    {"Ss3ArrowSplitAfterO", {{0, "\x1bO"}, {5, "A"}}, {up}},
    {"Ss3ArrowInThreeReads", {{0, "\x1b"}, {5, "O"}, {10, "A"}}, {up}},
    {"Utf8SplitOverReads", {{0, "\xc3"}, {5, "\xa9"}}, {e_acute}},
    {"EscAndLetterApartStayTwo", {{0, "\x1b"}, {51, "u"}}, {esc_key, key_u}},
    // Read in one go after a stalled write, they still came apart.
    {"ApartThoughReadTogether", {{0, "\x1b"}, {400, "u"}}, {esc_key, key_u}},
    {"ArrowSplitOverReads", {{0, "\x1b["}, {5, "A"}}, {up}},
    {"OscToBel", {{0, "\x1b]11;rgb:0000/0000/0000\x07" "a"}}, {key_a}},
    {"OscToSt", {{0, "\x1b]10;rgb:ffff/ffff/ffff\x1b\\a"}}, {key_a}},
    {"OscOverThreeReads", {{0, "\x1b]11;rg"}, {10, "b:0/0/0\x1b"}, {20, "\\a"}}, {key_a}},
    {"DcsToSt", {{0, "\x1bP1$r0m\x1b\\a"}}, {key_a}},
    {"DcsIgnoresBel", {{0, "\x1bPab\x07" "cd\x1b\\a"}}, {key_a}},
    {"ApcPmSos", {{0, "\x1b_G;OK\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\a"}}, {key_a}},
    {"EscInsideEndsTheString", {{0, "\x1b]abc\x1b[A"}}, {up}},
    {"EscRightAfterTheOpener", {{0, "\x1b]\x1b[A"}}, {up}},
    {"CancelEndsTheString", {{0, "\x1bPab\x18" "a"}}, {key_a}},
    {"StrayStringEnd", {{0, "\x1b\\a"}}, {key_a}},
    {"EscPAloneIsAlt", {{0, "\x1bP"}}, {alt_p}},
    {"EscPThenKeyLaterIsAlt", {{0, "\x1bP"}, {100, "a"}}, {alt_p, key_a}},
    {"LoneEscClosingAStringIsSwallowed", {{0, "\x1b]11;x\x1b"}, {200, "a"}}, {key_a}},
    {"OpenStringSwallowsWhatComesSoon", {{0, "\x1b]11;"}, {100, "a"}}, {}},
    {"OpenStringIsOverAfterAPause", {{0, "\x1b]11;"}, {600, "a"}}, {key_a}},
    {"BlindKeysDropped", {{0, "\r", true}, {10, "a"}}, {key_a}},
    {"BlindEndOfASequenceDropsIt", {{0, "\x1b["}, {1, "A", true}, {100, "a"}}, {key_a}},
};

INSTANTIATE_TEST_SUITE_P(Arrivals, TimedDecoding, testing::ValuesIn(timed_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TimedInput, LoneEscWaitsForItsTimeout)
{
    TimedInput in;
    std::deque<uint16_t> keys;
    MouseState m{};
    const uint8_t escape = 0x1B;
    timed_input_add(in, &escape, 1, 1000, false);
    timed_input_decode(in, 1010, keys, 64, m);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(timed_input_wait_ms(in, 1010), escape_ms - 10);
    timed_input_decode(in, 1000 + escape_ms, keys, 64, m);
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), std::vector<uint16_t>{esc_key});
    EXPECT_EQ(timed_input_wait_ms(in, 1100), -1);
}

TEST(TimedInput, NeverEndingStringIsGivenUp)
{
    std::string flood = "\x1b]" + std::string(2 * longest_terminal_string, 'x') + "a";
    auto keys = keys_of({{0, flood}});
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), key_a);
    EXPECT_LT(keys.size(), 2 * longest_terminal_string) << "the string's start became keys";
}

TEST(TimedInput, BlindClickDropped)
{
    MouseState m{};
    keys_of({{0, "\x1b[<0;10;8M\x1b[<0;10;8m", true}}, &m);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(mouse_buttons_shown(m, 0), 0);
}

// The logic tests the button several times in one look at the mouse; a
// click read whole shows down for all of them, then is gone.
TEST(MouseLatch, ClickReadWholeShowsDownForAWhile)
{
    MouseState m{};
    keys_of({{0, "\x1b[<0;10;8M\x1b[<0;10;8m"}}, &m);
    EXPECT_EQ(m.buttons, 0);
    EXPECT_EQ(mouse_buttons_shown(m, 5000), 1);
    EXPECT_EQ(mouse_buttons_shown(m, 5000), 1);
    EXPECT_EQ(mouse_buttons_shown(m, 5000 + click_shown_ms - 1), 1);
    EXPECT_EQ(mouse_buttons_shown(m, 5000 + click_shown_ms), 0);
    EXPECT_EQ(mouse_buttons_shown(m, 9000), 0);
}

TEST(MouseLatch, HeldButtonShowsUntilReleased)
{
    MouseState m{};
    mouse_apply(m, MouseReport{MouseReport::press, 2, 3, 4});
    EXPECT_EQ(mouse_buttons_shown(m, 0), 2);
    EXPECT_EQ(mouse_buttons_shown(m, 1000), 2);
    mouse_apply(m, MouseReport{MouseReport::release, 2, 3, 4});
    EXPECT_EQ(mouse_buttons_shown(m, 1001), 0) << "shown long enough while held";
}

}
