// The bytes terminals send, turned into BIOS key codes and mouse state.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/linux/terminal/key_decoder.h"

namespace {

// Runs decode_input over byte strings written out in tables and compares the BIOS key codes and
// the mouse state that result. decode_all is the driver both tables share: it walks the string,
// collects keys in order and applies mouse reports to one running state. The tests after the key
// table and at the end call the decoder directly, to pin down when it may ask for more bytes and
// how many it may use up.
struct Events {
    std::vector<uint16_t> keys;
    MouseState mouse{};
};

// Feeds `bytes` as the pump does: as far as they decode, then, once the
// escape timeout has passed, whatever is left.
Events decode_all(const std::string& bytes)
{
    Events e;
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    size_t at = 0;
    // Once set this stays set for the rest of the string, as no more bytes will come. "\x1b" alone
    // shows the path: the first call answers partial, the second, with the timeout passed, gives
    // 0x011B.
    bool timed_out = false;
    while (at < b.size()) {
        Decoded d = decode_input(b.data() + at, b.size() - at, timed_out);
        // A partial answer uses up nothing, so the same bytes are offered again. A decoder that
        // still answered partial after the timeout would keep this loop going for ever.
        if (d.kind == Decoded::partial) {
            timed_out = true;
            continue;
        }
        // The position moves for every other kind too, so bytes that mean nothing are stepped
        // over: "\x1b[99xa" yields just the code of the "a".
        at += d.used;
        if (d.kind == Decoded::key) e.keys.push_back(d.code);
        if (d.kind == Decoded::mouse) mouse_apply(e.mouse, d.report);
    }
    return e;
}

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores. The bytes come from a C literal and so end at the first 00h.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<uint16_t> keys;
};

class KeyDecoding : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoding, GivesTheBiosCodes)
{
    EXPECT_EQ(decode_all(GetParam().bytes).keys, GetParam().keys);
}

// Each code has the scan code in its high byte and the character in its low byte: 0x1E61 is key
// 1Eh giving 61h, "a". Some literals are split in two because a hex escape takes in every hex
// digit after it, so "\x1b" and "1" must not touch.
const KeyCase key_cases[] = {
    {"LowerLetter", "a", {0x1E61}},
    {"UpperLetter", "A", {0x1E41}},
    {"LastLetter", "z", {0x2C7A}},
    {"Digits", "109", {0x0231, 0x0B30, 0x0A39}},
    {"Space", " ", {0x3920}},
    {"Enter", "\r", {0x1C0D}},
    {"EnterAsLineFeed", "\n", {0x1C0D}},
    {"EscAlone", "\x1b", {0x011B}},
    {"TwoEscs", "\x1b\x1b", {0x011B, 0x011B}},
    {"Tab", "\t", {0x0F09}},
    {"ShiftTab", "\x1b[Z", {0x0F00}},
    {"BackspaceDel", "\x7f", {0x0E08}},
    {"BackspaceCtrlH", "\x08", {0x0E08}},
    {"CtrlC", "\x03", {0x2E03}},
    {"CtrlA", "\x01", {0x1E01}},
    {"CsiArrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"Ss3Arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"ModifiedArrow", "\x1b[1;5A", {0x4800}},
    {"AltLetter", "\x1bu", {0x1600}},
    {"AltCapital", "\x1bU", {0x1600}},
    {"AltOAlone", "\x1bO", {0x1800}},
    {"AltOThenLetter", "\x1bOu", {0x1800, 0x1675}},
    {"EscThenDigit", "\x1b" "1", {0x011B, 0x0231}},
    {"Delete", "\x1b[3~", {0x5300}},
    {"F1Forms", "\x1bOP\x1b[11~", {0x3B00, 0x3B00}},
    {"LatinSmallA", "\xc3\xa1", {0x00A0}},
    {"LatinLetters", "\xc3\xa9\xc3\xad\xc3\xb3\xc3\xba\xc3\xb1\xc3\x91", {0x0082, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5}},
    {"NoCp437Form", "\xe2\x82\xac" "a", {0x1E61}},
    {"StrayContinuation", "\xa1" "a", {0x1E61}},
    {"BrokenUtf8", "\xc3" "a", {0x1E61}},
    {"UnknownCsi", "\x1b[99xa", {0x1E61}},
    {"CsiBrokenByCtrlC", "\x1b[1\x03", {0x2E03}},
    {"UnfinishedCsi", "\x1b[12", {}},
    {"UnfinishedMouse", "\x1b[<0;1", {}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoding, testing::ValuesIn(key_cases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(KeyDecoder, WaitsForTheRestOfASequence)
{
    // Each prefix stops short of an end the decoder must wait for; "\x1b[M!", for one, has the
    // first of the three bytes that follow M.
    for (std::string prefix : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[<0;12;", "\x1b[M!", "\xe2\x82"}) {
        std::vector<uint8_t> b(prefix.begin(), prefix.end());
        Decoded d = decode_input(b.data(), b.size(), false);
        EXPECT_EQ(d.kind, Decoded::partial) << testing::PrintToString(prefix);
    }
}

struct MouseCase {
    const char* name;
    std::string bytes;
    MouseState expected;
};

class MouseDecoding : public testing::TestWithParam<MouseCase> {};

TEST_P(MouseDecoding, KeepsDriverState)
{
    // Just the state after the last report is compared. Reports count cells from 1, so column 11,
    // row 4 becomes x = (11 - 1) * 8 = 80 and y = (4 - 1) * 8 = 24.
    MouseState got = decode_all(GetParam().bytes).mouse;
    const MouseState& want = GetParam().expected;
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.buttons, want.buttons);
}

// Cells are 0-based; driver units are 8 a column and 8 a row.
const MouseCase mouse_cases[] = {
    {"LeftPressTopLeft", "\x1b[<0;1;1M", {0, 0, 1}},
    {"LeftClick", "\x1b[<0;11;4M\x1b[<0;11;4m", {80, 24, 0}},
    {"RightPressBottomRight", "\x1b[<2;80;25M", {632, 192, 2}},
    {"BothThenLeftUp", "\x1b[<0;3;3M\x1b[<2;3;3M\x1b[<0;4;3m", {24, 16, 2}},
    {"Drag", "\x1b[<0;2;2M\x1b[<32;5;6M", {32, 40, 1}},
    {"MotionWithoutButtons", "\x1b[<0;2;2M\x1b[<35;5;6M", {32, 40, 0}},
    {"WheelIgnored", "\x1b[<0;2;2M\x1b[<64;5;6M", {8, 8, 1}},
    {"ModifierBitsIgnored", "\x1b[<16;2;3M", {8, 16, 1}},
    {"X10Press", "\x1b[M !!", {0, 0, 1}},
    {"X10Release", "\x1b[M \"#\x1b[M#\"#", {8, 16, 0}},
    {"ZeroColumnRejected", "\x1b[<0;0;1M", {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Mouse, MouseDecoding, testing::ValuesIn(mouse_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// The pump loops on the decoder: any input must make progress and, once
// timed out, never be left waiting.
TEST(KeyDecoder, AlwaysMakesProgressOnNoise)
{
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(1234);
    const uint8_t alphabet[] = {0x1B, '[', 'O', '<', ';', 'M', 'm', '0', '5', '~', 'A', 0xC3, 0xA1, 0xE2, 0x82, 0x20, 0x7F, 0x03};
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> b(1 + random() % 12);
        // About half the bytes come from pieces of real sequences, since evenly random bytes would
        // seldom get past the first byte of one.
        for (auto& c : b) c = random() % 2 ? alphabet[random() % sizeof alphabet] : uint8_t(random());
        for (bool timed_out : {false, true}) {
            Decoded d = decode_input(b.data(), b.size(), timed_out);
            if (d.kind == Decoded::partial) {
                ASSERT_FALSE(timed_out);
                continue;
            }
            // With nothing used decode_all would stay in place; with more than was given the
            // decoder would claim bytes that never came.
            ASSERT_GE(d.used, 1u);
            ASSERT_LE(d.used, b.size());
        }
    }
}

}
