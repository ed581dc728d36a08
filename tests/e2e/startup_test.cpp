// The real binary in a terminal: the fixed parts of the start-up screen,
// the way out, and the terminal given back on every exit path.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

#include "support/tmux_harness.h"

namespace {

// Runs the real program in a tmux pane and judges it from outside: by the cells it paints, its
// exit status and the state in which it leaves the terminal. SetUp makes two disk images in the
// run's directory and joins their paths into the list that start() hands over in the environment.
// A test that expects the main screen waits for "Esc Sale" before it sends a key, a resize or a
// signal. The exit is waited for before the terminal is checked, because the state to judge is the
// one left after the program has gone.
class Startup : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        // The sizes differ so that the disks can be told apart: 1 << 20 bytes are 2048 sectors of
        // 512, and 2 << 20 are 4096.
        disks = make_image("a.img", 1 << 20) + ":" + make_image("b.img", 2 << 20);
    }

    std::string make_image(const std::string& name, long size)
    {
        std::string path = run.dir + "/" + name;
        // truncate() needs a file that exists, so an empty one is created first. Growing it then
        // gives a disk that reads as zeros without writing any data.
        std::ofstream(path).close();
        truncate(path.c_str(), size);
        return path;
    }

    // A C locale on purpose: the program must still speak UTF-8.
    bool start(const std::string& disk_list)
    {
        // LC_ALL overrides LANG and the other locale variables, so the C locale holds whatever the
        // environment of the test run says.
        return tmux_start(run, {VELQOR_BINARY}, {"VELQOR_DISKS=" + disk_list, "LC_ALL=C", "LANG=C"});
    }

    void expect_terminal_given_back()
    {
        EXPECT_EQ(read_file(run.dir + "/stty_before"), read_file(run.dir + "/stty_after")) << "terminal modes";
        EXPECT_EQ(tmux_format(run, "#{alternate_on}"), "0");
        // The three mouse flags are joined into one string, so "000" means that no kind of mouse
        // reporting was left on.
        EXPECT_EQ(tmux_format(run, "#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
        EXPECT_EQ(tmux_format(run, "#{cursor_flag}"), "1");
    }

    TmuxRun run;
    std::string disks;
};

// MM-DD-YYYY of the program file, as the title shows it.
std::string program_date()
{
    struct stat st {};
    stat(VELQOR_BINARY, &st);
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    char text[48];
    // tm_mon counts from 0 and tm_year from 1900: month 0, day 5, year 124 gives "01-05-2024". The
    // text is 10 characters long, which the title's width of 51 cells relies on.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
    return text;
}

// Column and row count from 1, while the pane is indexed from 0. The length is in cells and is
// passed separately because text.size() counts bytes: the title has 51 cells but 52 bytes, as its
// "ó" takes two.
void expect_run(const std::vector<std::vector<PaneCell>>& pane, int column, int row, const std::string& text,
                int length, uint8_t attribute)
{
    EXPECT_EQ(pane_text(pane, column, row, length), text) << "row " << row << " column " << column;
    for (int i = 0; i < length; ++i)
        EXPECT_EQ(int(pane[size_t(row - 1)][size_t(column - 1 + i)].attribute), int(attribute))
            << "row " << row << " column " << column + i;
}

TEST_F(Startup, DrawsBannerDesktopAndStatusLineThenLeavesOnEsc)
{
    ASSERT_TRUE(start(disks));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    auto pane = parse_pane(tmux_capture(run, true));

    // The three runs cover the whole row: 37 + 6 + 37 = 80 cells.
    expect_run(pane, 1, 1, std::string(37, ' '), 37, 0x1F);
    expect_run(pane, 38, 1, "Velqor", 6, 0x1F);
    expect_run(pane, 44, 1, std::string(37, ' '), 37, 0x1F);
    // Rows the main screen's windows and shadows leave to the desktop.
    for (int row : {2, 3, 4, 19, 20, 21, 22, 23, 24}) expect_run(pane, 1, row, std::string(80, ' '), 80, 0x3F);

    std::string title = "Utilitario de destrucción de datos 3.0 (" + program_date() + ")";
    // The five runs meet without a gap, at columns 1, 15, 66, 72 and 75: 14 + 51 + 6 + 3 + 6 = 80.
    // A title of another length would shift everything behind it.
    expect_run(pane, 1, 25, std::string(14, ' '), 14, 0x70);
    expect_run(pane, 15, 25, title, 51, 0x74);
    expect_run(pane, 66, 25, std::string(6, ' '), 6, 0x70);
    expect_run(pane, 72, 25, "Esc", 3, 0x74);
    expect_run(pane, 75, 25, " Sale ", 6, 0x70);

    // Seeing the alternate screen in use here gives the later check for "0" its meaning: the
    // program did switch, and switched back.
    EXPECT_EQ(tmux_format(run, "#{alternate_on}"), "1");
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
    expect_terminal_given_back();
}

TEST_F(Startup, SmallTerminalShowsANoticeUntilItGrows)
{
    ASSERT_TRUE(start(disks));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000));
    EXPECT_TRUE(tmux_resize(run, 60, 20));
    // Waiting for the notice also proves that the main screen was replaced, so the "Esc Sale"
    // found after growing again was drawn anew.
    EXPECT_TRUE(tmux_wait_for(run, "80 x 25", 3000)) << tmux_capture(run);
    EXPECT_TRUE(tmux_resize(run, 80, 25));
    EXPECT_TRUE(tmux_wait_pane_size(run, 80, 25, 3000));
    EXPECT_TRUE(tmux_wait_for(run, "Esc Sale", 3000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

struct SignalCase {
    const char* name;
    int signal;
};

class EndsOnSignal : public Startup, public testing::WithParamInterface<SignalCase> {};

TEST_P(EndsOnSignal, WithStatusOfTheSignalAndTheTerminalBack)
{
    ASSERT_TRUE(start(disks));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000));
    int pid = tmux_program_pid(run);
    // kill() with 0 or a negative number addresses a process group or more, so a failed lookup has
    // to stop the test here.
    ASSERT_GT(pid, 0);
    kill(pid, GetParam().signal);
    // The status follows the shell's convention: SIGTERM is 15 and gives 143, SIGINT is 2 and
    // gives 130.
    EXPECT_EQ(tmux_wait_exit(run, 5000), 128 + GetParam().signal);
    expect_terminal_given_back();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndsOnSignal,
                         testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP},
                                         SignalCase{"Interrupt", SIGINT},
                                         SignalCase{"Segfault", SIGSEGV}, SignalCase{"Abort", SIGABRT}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Startup, BadDiskEntryIsNamedOnOneLineAndEndsWithStatus2)
{
    std::string missing = run.dir + "/missing.img";
    // The two good images come first, so the bad entry is met only after valid ones.
    ASSERT_TRUE(start(disks + ":" + missing));
    EXPECT_EQ(tmux_wait_exit(run, 5000), 2);
    std::string text = tmux_capture(run, false, true);
    std::string lines;
    int count = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        // The pane's unused rows hold nothing but spaces and must not count as lines of the
        // message.
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        lines += line + "\n";
        ++count;
    }
    EXPECT_EQ(count, 1) << lines;
    EXPECT_NE(lines.find("velqor: "), std::string::npos) << lines;
    EXPECT_NE(lines.find("missing.img"), std::string::npos) << lines;
    EXPECT_EQ(read_file(run.dir + "/stty_before"), read_file(run.dir + "/stty_after"));
}

TEST(NoTerminal, EndsAtOnceWithStatus2)
{
    // The disk named here does not exist either. With a single line on stderr, and that one about
    // the terminal, the lack of a terminal is what gets reported, not the disk.
    PlainRun r = run_without_terminal({VELQOR_BINARY}, {"VELQOR_DISKS=/nonexistent"}, 5000);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("velqor: needs a terminal"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}
