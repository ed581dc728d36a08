// What the real binary makes of terminal input beyond plain keys: keys and
// clicks while the terminal is too small to show the page, strings the
// terminal sends of its own, and a click read whole.
#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

constexpr uint64_t first_sectors = 2048;
constexpr uint64_t second_sectors = 4096;

class TerminalInput : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        first = run.dir + "/first.img";
        second = run.dir + "/second.img";
        ASSERT_TRUE(make_image(first, first_sectors, true));
        ASSERT_TRUE(make_image(second, second_sectors, true));
        ASSERT_TRUE(tmux_start(run, {tmux_program_copy(run)}, {"VELQOR_DISKS=" + first + ":" + second}));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    }

    // True once the panel shows the total of the second disk.
    bool second_disk_shown() { return tmux_wait_for(run, std::to_string(second_sectors), 3000); }

    void leave()
    {
        tmux_send_keys(run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
        expect_terminal_given_back(run);
        EXPECT_TRUE(holds_known_sectors(first, first_sectors)) << "the first disk was written";
        EXPECT_TRUE(holds_known_sectors(second, second_sectors)) << "the second disk was written";
    }

    TmuxRun run;
    std::string first, second;
};

// A left click at a 1-based cell, press and release in one write.
std::string click_at(int column, int row)
{
    std::string at = std::to_string(column) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

TEST_F(TerminalInput, NothingTypedWhileTooSmallAnswersAndTheQuestionComesBack)
{
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
    ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
    ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
    const std::string question = tmux_capture(run);
    // The OK button's middle, 1-based.
    size_t ok = question.find("     OK     ");
    ASSERT_NE(ok, std::string::npos) << question;
    size_t line_start = question.rfind('\n', ok);
    int ok_row = 1 + int(std::count(question.begin(), question.begin() + long(ok), '\n'));
    int ok_column = int(ok - (line_start == std::string::npos ? 0 : line_start + 1)) + 6;

    // Enter at once after the resize, before the notice can be drawn: the
    // new size decides.
    ASSERT_TRUE(tmux_resize(run, 40, 10));
    ASSERT_TRUE(tmux_wait_pane_size(run, 40, 10, 3000));
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "80 x 25", 3000)) << tmux_capture(run);
    // Under the notice: Enter again, Alt+O for OK, a click where OK was.
    tmux_send_keys(run, {"Enter"});
    tmux_send_keys(run, {"M-o"});
    tmux_send_bytes(run, click_at(ok_column, ok_row));

    ASSERT_TRUE(tmux_resize(run, 80, 25));
    ASSERT_TRUE(tmux_wait_pane_size(run, 80, 25, 3000));
    // The very screen of the question, drawn again: the notice's row too.
    bool back = false;
    for (int waited = 0; !back && waited <= 3000; waited += 50) {
        back = tmux_capture(run) == question;
        if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(back) << tmux_capture(run);

    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(wait_gone(run, "Está seguro?")) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 3000)) << tmux_capture(run);
    leave();
}

struct StringCase {
    const char* name;
    std::string bytes;
};
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class TerminalStrings : public TerminalInput, public testing::WithParamInterface<StringCase> {};

// A terminal's answer is no Esc: the main screen stays, and the key after
// it counts.
TEST_P(TerminalStrings, AreSwallowedWholeOnTheMainScreen)
{
    tmux_send_bytes(run, GetParam().bytes);
    tmux_send_keys(run, {"Down"});
    EXPECT_TRUE(second_disk_shown()) << tmux_capture(run);
    EXPECT_EQ(tmux_wait_exit(run, 0), -1) << "the program ended";
    leave();
}

const StringCase string_cases[] = {
    {"osc_bel", "\x1b]11;rgb:0000/0000/0000\x07"},
    {"osc_st", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
    {"dcs", "\x1bP1$r0m\x1b\\"},
    {"apc", "\x1b_Gi=1;OK\x1b\\"},
    {"pm", "\x1b^privacy\x1b\\"},
    {"sos", "\x1bXstart of string\x1b\\"},
    {"two_in_a_row", "\x1b]11;rgb:0/0/0\x07\x1bP>|tmux 3.3a\x1b\\"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TerminalStrings, testing::ValuesIn(string_cases),
                         [](const auto& p) { return std::string(p.param.name); });

struct AnswerCase {
    const char* name;
    std::vector<std::string> writes;    // each one tmux write, 20 ms apart
    bool confirms;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class EraseAnswer : public TerminalInput, public testing::WithParamInterface<AnswerCase> {};

// Esc then "o" typed close together cancel the wipe; only Alt+O, which a
// terminal sends in one write, is its OK.
TEST_P(EraseAnswer, AtTheLastQuestion)
{
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-u"}));
    ASSERT_TRUE(send_when(run, "[X] Padrón US 5220.22-M", {"Enter"}));
    ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
    for (size_t i = 0; i < GetParam().writes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tmux_send_keys(run, {GetParam().writes[i]});
    }
    if (GetParam().confirms) {
        EXPECT_TRUE(tmux_wait_for(run, "Terminado OK.", 30000)) << tmux_capture(run);
        EXPECT_FALSE(holds_known_sectors(first, first_sectors)) << "the wipe did not run";
        return;
    }
    ASSERT_TRUE(wait_gone(run, "Está seguro?")) << tmux_capture(run);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux_capture(run).find("Limpio"), std::string::npos) << tmux_capture(run);
    leave();
}

const AnswerCase answer_cases[] = {
    {"EscThenO", {"Escape", "o"}, false},
    {"EscThenCapitalO", {"Escape", "O"}, false},
    {"AltO", {"M-o"}, true},
};

INSTANTIATE_TEST_SUITE_P(Writes, EraseAnswer, testing::ValuesIn(answer_cases),
                         [](const auto& p) { return std::string(p.param.name); });

// Press and release in the same read: the second disk's row is chosen.
TEST_F(TerminalInput, ClickReadWholeChoosesTheRow)
{
    tmux_send_bytes(run, click_at(10, 8));
    EXPECT_TRUE(second_disk_shown()) << tmux_capture(run);
    leave();
}

}
