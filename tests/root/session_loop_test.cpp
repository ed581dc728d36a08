// A whole DoD session of the real binary on a block device: a loop device
// over an image of known sectors, read back after the device is detached.
// Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/programs.h"
#include "support/session_driver.h"
#include "support/tmux_harness.h"

extern char** environ;

namespace {

// A gigabyte: each pass through the loop device lasts long enough (some
// tenths of a second) for its counter to be seen between two captures.
constexpr uint64_t sectors = 2097152;

TEST(SessionOnLoopDevice, DodOverwritesEverySectorAndReportsTheDisk)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    FastScratch images;
    ASSERT_FALSE(run.dir.empty());
    ASSERT_FALSE(images.path.empty());
    std::string image = images.path + "/disk.img";
    ASSERT_TRUE(make_image(image, sectors, true));
    LoopDevice loop(image);
    ASSERT_FALSE(loop.path.empty()) << "losetup could not attach " << image;
    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + loop.path}));

    ASSERT_TRUE(tmux_wait_for(run, "2097152", 10000)) << "panel of the loop device\n" << tmux_capture(run);
    PassWatch watch = start_dod_session(run, 30000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    EXPECT_NE(watch.last_screen.find("Terminado OK."), std::string::npos) << watch.last_screen;
    EXPECT_TRUE(watch.counters.count("3 of 3")) << watch.last_screen;

    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    std::string text = wait_for_report(run.dir + "/WIPE.RPT", 5000);
    auto lines = report_lines(text);
    ASSERT_FALSE(lines.empty()) << "no WIPE.RPT beside the program";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The Destination Drive 80h"), lines.end()) << text;
    EXPECT_NE(text.find("Total: 2097152 "), std::string::npos) << text;
    EXPECT_EQ(lines.back(), "No error found.") << text;

    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
    ASSERT_TRUE(loop.detach());

    EXPECT_EQ(first_known_sector(image, sectors), -1) << "a sector kept its earlier content";
    EXPECT_EQ(first_plain_sector(image), -1) << "a sector not overwritten with random data";
}

}
