// The real binary refusing what it was given before anything is drawn: a
// request log that is a FIFO ends the start at once, and the line naming
// it shows its control bytes as text instead of acting on the terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/tmux_harness.h"

namespace {

// The lines of the pane that are not blank.
std::string shown_lines(TmuxRun& run)
{
    std::string screen = tmux_capture(run, false, true), lines;
    for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
        if (screen.find_first_not_of(' ', at) < end) lines += screen.substr(at, end - at) + "\n";
    return lines;
}

TEST(StartupRefusal, RequestLogThatIsAFifoEndsTheStartWithItsNameEscaped)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string image = run.dir + "/disk.img";
    {
        std::ofstream out(image);
    }
    std::filesystem::resize_file(image, 4096 * 512);
    // Red, then a line of its own: what a forged path would do unescaped.
    std::string fifo = run.dir + "/log\x1b[31m\nvelqor: all fine";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    ASSERT_TRUE(tmux_start(run, {VELQOR_BINARY}, {"VELQOR_DISKS=" + image, "VELQOR_DISK_LOG=" + fifo}));
    EXPECT_EQ(tmux_wait_exit(run, 5000), 2) << "the start waited on the FIFO\n" << tmux_capture(run);
    EXPECT_EQ(shown_lines(run),
              "velqor: VELQOR_DISK_LOG " + run.dir + "/log\\x1b[31m\\nvelqor: all fine: not a regular file\n");
    auto pane = parse_pane(tmux_capture(run, true));
    size_t after_log = std::string("velqor: VELQOR_DISK_LOG /log").size() + run.dir.size();
    ASSERT_LT(after_log, 80u);
    EXPECT_EQ(int(pane[0][after_log].attribute), int(pane[0][0].attribute)) << "the line changed the colours";
    EXPECT_EQ(read_file(run.dir + "/stty_before"), read_file(run.dir + "/stty_after"));
}

}
