// The real program given the image of a mounted file system: the refusal
// is its one line before anything is drawn. Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "root/mounted_loop.h"
#include "support/tmux_harness.h"

namespace {

// Mounts an ext4 image through a loop device, starts the real binary under tmux with that image as
// its disk, then checks exit code 2, a single refusal line naming the loop device, and an image
// whose bytes are the same before and after.
TEST(ProgramUnderLoop, RefusesTheImageOfAMountedFileSystemAtStart)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string image = run.dir + "/fs.img";
    {
        std::ofstream out(image);
    }
    std::filesystem::resize_file(image, 16 << 20);
    // Declared before `mounted`, so destruction in reverse order unmounts the file system first.
    LoopDevice loop;
    Mounted mounted;
    ASSERT_TRUE(mount_ext4(image, run.dir + "/mnt", loop, mounted)) << std::strerror(errno);
    std::string before = read_file(image);

    ASSERT_TRUE(tmux_start(run, {VELQOR_BINARY}, {"VELQOR_DISKS=" + image}));
    EXPECT_EQ(tmux_wait_exit(run, 5000), 2) << tmux_capture(run);
    std::string screen = tmux_capture(run, false, true), lines;
    // On a blank row the first non-space character is the newline itself, at `end`, so the row is
    // dropped.
    for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
        if (screen.find_first_not_of(' ', at) < end) lines += screen.substr(at, end - at) + "\n";
    EXPECT_EQ(lines, "velqor: VELQOR_DISKS entry " + image + ": backs loop device " + loop.path +
                         ", whose file system may be mounted\n");
    EXPECT_EQ(tmux_format(run, "#{alternate_on}"), "0");
    EXPECT_EQ(read_file(image), before) << "the image was written";
    EXPECT_EQ(read_file(mounted.point + "/kept"), "kept");
}

}
