// A session's files under faults: no room beside the program for them (the
// report is written, the failure is told, none of the three is left), and a
// disk with bad sectors, whose certificate and record say FAILED with their
// range.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "faults/fault_disk.h"
#include "support/pdf_reader.h"
#include "support/record_schema.h"
#include "support/session_driver.h"
#include "support/session_files.h"
#include "support/tmux_harness.h"

namespace {

// Drives the real program in tmux through whole wipe sessions and checks the files that each
// leaves beside it. Both tests start the program, wait for the passes to end, save the report and
// leave with Escape. The first puts the program on a tiny tmpfs with almost no room, so saving
// fails after the report. The second wipes a FUSE disk that refuses writes to three sectors, then
// reads the certificate's text and the JSON record. Each skips on a machine that lacks what it
// needs.
TEST(SessionFileFaults, NoRoomForTheSessionFilesIsToldAndLeavesNone)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "a full directory needs a mount, and mounts need root";
    TmuxRun run;
    FastScratch images;
    ASSERT_FALSE(run.dir.empty());
    std::string dir = run.dir + "/program";
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    auto binary = std::filesystem::file_size(VELQOR_BINARY);
    // The program's copy must fit; the 256 KiB beyond it are what the filler then takes up.
    std::string size = "size=" + std::to_string(binary + 256 * 1024);
    ASSERT_EQ(mount("velqor-full", dir.c_str(), "tmpfs", 0, size.c_str()), 0) << std::strerror(errno);
    // A failed ASSERT returns from the test at once, and this still unmounts. It is destroyed
    // before `run`, when the program may still be running from the mount; MNT_DETACH works even
    // then, where a plain unmount would report it busy.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir};
    std::string program = dir + "/velqor";
    std::filesystem::copy_file(VELQOR_BINARY, program);
    // Every page taken, then two given back: room for the report, not for the session's files.
    std::string filler = dir + "/filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'x');
    off_t written = 0;
    // Runs until write fails for lack of room; adding n rather than the block's size keeps the
    // total right after a short write.
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) written += n;
    close(fd);
    // Without this the subtraction below could go negative, and the cast would turn it into a huge
    // size.
    ASSERT_GT(written, 8192);
    std::filesystem::resize_file(filler, uintmax_t(written - 8192));

    // Kept outside the full directory, so that only the saving runs short of room.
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
    // A directory is read in no particular order. The exact list is compared, so that any leftover
    // shows up as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"WIPE.RPT", "filler", "velqor"})) << "a part of the session's files was left";

    tmux_send_keys(run, {"Enter"});
    // Escape must wait until the box is gone, or the box could take the key instead of the screen
    // behind it.
    ASSERT_TRUE(wait_gone(run, "Write Error. Do you want to continue?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
}

TEST(SessionFileFaults, ThreeBadSectorsGiveAFailedCertificateWithTheirRange)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    std::string why = fault_disk::fuse_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (!on_path("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/install-deps";
    // Declared before `run`, so it is destroyed after it and the disk outlasts the program using
    // it.
    fault_disk::FaultMount mount;
    ASSERT_TRUE(mount.start(8192 * 512, 0xE5, {"--fail-write=100-102"}, why)) << why;
    TmuxRun run;
    ASSERT_FALSE(run.dir.empty());
    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + mount.disk()}));
    PassWatch watch = start_dod_session(run, 60000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);

    auto found = session_files_in(run.dir);
    // Must hold before begin() is read below: one session gives one stem, with all its files under
    // it.
    ASSERT_EQ(found.size(), 1u);
    std::string stem = found.begin()->first;
    EXPECT_EQ(found.begin()->second, all_three());
    std::string text = pdf_text(stem + ".pdf");
    EXPECT_NE(text.find("FAILED"), std::string::npos) << text;
    // The word for success must be absent as well; finding FAILED alone would let a certificate
    // say both.
    EXPECT_EQ(text.find("ERASED"), std::string::npos) << text;
    EXPECT_NE(text.find("3 sectors could not be written or verified"), std::string::npos) << text;
    // The range is printed with an en dash, so a plain hyphen would not match.
    EXPECT_NE(text.find("100\u2013102"), std::string::npos) << text;
    EXPECT_EQ(record_schema_errors(stem + ".json"), "");
    auto record = nlohmann::json::parse(read_file(stem + ".json"));
    EXPECT_EQ(record["verdict"], "FAILED");
    // A sector counts once here however many passes failed on it, while the next count adds up
    // every failure: 3 x 3 = 9.
    EXPECT_EQ(record["failed_sectors"]["distinct"], 3);
    EXPECT_EQ(record["failed_sectors"]["failures_counted"], 9) << "three passes over three bad sectors";
    // Neighbouring sectors are joined into one range with both ends included, not listed as three
    // entries.
    EXPECT_EQ(record["failed_sectors"]["write"], nlohmann::json::parse(R"([{"first":100,"last":102}])"));
}

}
