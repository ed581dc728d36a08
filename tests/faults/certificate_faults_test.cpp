// A certificate that finds no room beside the program: the report is
// written, the certificate's failure is told, and nothing of it is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

TEST(CertificateFaults, NoRoomForTheCertificateIsToldAndLeavesNothing)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "a full directory needs a mount, and mounts need root";
    TmuxRun run;
    FastScratch images;
    ASSERT_FALSE(run.dir.empty());
    std::string dir = run.dir + "/program";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    auto binary = std::filesystem::file_size(VELQOR_BINARY);
    std::string size = "size=" + std::to_string(binary + 256 * 1024);
    ASSERT_EQ(mount("velqor-full", dir.c_str(), "tmpfs", 0, size.c_str()), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir};
    std::string program = dir + "/velqor";
    std::filesystem::copy_file(VELQOR_BINARY, program);
    // Every page taken, then two given back: room for the report, not for the certificate.
    std::string filler = dir + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    off_t written = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) written += n;
    close(fd);
    ASSERT_GT(written, 8192);
    std::filesystem::resize_file(filler, uintmax_t(written - 8192));

    std::string disk = images.path + "/disk.img";
    ASSERT_TRUE(make_image(disk, 8192, false));
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
    PassWatch watch = start_dod_session(run, 30000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Write Error. Do you want to continue?", 5000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Error Message"), std::string::npos);
    std::string report = read_file(dir + "/WIPE.RPT");
    EXPECT_TRUE(report.starts_with("Drive Wipe Report")) << "the report stays";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"WIPE.RPT", "filler", "velqor"})) << "a partial certificate was left";

    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(wait_gone(run, "Write Error. Do you want to continue?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
}

}
