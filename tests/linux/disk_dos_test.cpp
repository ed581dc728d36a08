// DOS files on Linux: the program stamp, and a report that replaces the
// old one whole or not at all.
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <ctime>

#include "linux/disk_fixture.h"

namespace {

// Exercises the DOS file calls on Linux against real files in a scratch directory. Handles come
// from dos_open for an existing file or from dos_create for a replacement. What is written to a
// created handle stays apart from the old file until dos_commit, and dos_discard drops it. The
// report tests therefore read the file back and list the directory, so that a changed report or a
// leftover file shows up. A last test checks the alignment of dos_alloc blocks.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

TEST(DiskDos, FileStampInLocalTime)
{
    ScratchDir dir;
    std::string file = make_image(dir, "VELQOR", 10);
    const char* saved = std::getenv("TZ");
    // Copied because the setenv below may invalidate the string that getenv returned; afterwards
    // the old pointer serves just to tell whether TZ was set.
    std::string old_tz = saved ? saved : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    // 31 December 2003, 23:59:58 UTC.
    struct timeval times[2] = {{1072915198, 0}, {1072915198, 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);
    int handle = dos_open(file.c_str());
    ASSERT_GE(handle, 0);
    uint16_t time = 0, date = 0;
    EXPECT_TRUE(dos_file_stamp(handle, time, date));
    dos_close(handle);
    // DOS packs the year since 1980, the month and the day: 23 << 9 | 12 << 5 | 31 is 12191.
    EXPECT_EQ(date, (2003 - 1980) << 9 | 12 << 5 | 31);
    // Seconds are kept in units of two, so 58 is stored as 29.
    EXPECT_EQ(time, 23 << 11 | 59 << 5 | 29);

    // Before 1980 DOS has no date for it.
    struct timeval early[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(utimes(file.c_str(), early), 0);
    handle = dos_open(file.c_str());
    EXPECT_FALSE(dos_file_stamp(handle, time, date));
    dos_close(handle);
    EXPECT_EQ(dos_open((dir / "missing").c_str()), -1);
    EXPECT_FALSE(dos_file_stamp(12345, time, date));

    if (saved) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(DiskDos, ReportReplacesTheOldOneWhole)
{
    ScratchDir dir;
    std::string report = dir / "WIPE.RPT";
    write_file(report, bytes("old report\r\n"));
    int handle = dos_create(report.c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_file(report), bytes("old report\r\n")) << "replaced only at the commit";
    EXPECT_EQ(dos_write(handle, "Drive Wipe Report\r\n", 19), 19);
    EXPECT_EQ(dos_write(handle, "\r\n", 2), 2);
    EXPECT_TRUE(dos_commit(handle));
    EXPECT_EQ(read_file(report), bytes("Drive Wipe Report\r\n\r\n"));
    // The report's name alone: a commit leaves no working file beside it.
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"WIPE.RPT"});
    // Other users can read the new report; a replacement left with owner-only permissions would
    // fail here.
    EXPECT_EQ(std::filesystem::status(report).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);

    handle = dos_create(report.c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_write(handle, "half", 4), 4);
    dos_discard(handle);
    EXPECT_EQ(read_file(report), bytes("Drive Wipe Report\r\n\r\n"));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"WIPE.RPT"});
}

TEST(DiskDos, AFailedWriteLeavesTheOldReport)
{
    ScratchDir dir;
    std::string report = dir / "WIPE.RPT";
    write_file(report, bytes("old report\r\n"));
    int handle = dos_create(report.c_str());
    ASSERT_GE(handle, 0);
    // A file system that takes only 8 bytes, as a full disk would.
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, the write
    // fails with an error instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
    // 8 of the 19 bytes fit, so this is a short write; the next one starts at the limit and gets
    // -1.
    int first = dos_write(handle, "Drive Wipe Report\r\n", 19);
    int second = dos_write(handle, "more", 4);
    // Restored before any expectation, since the limit holds for every file the process writes, a
    // redirected test log included.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(second, -1);
    // Even a caller that did not look at what the writes returned.
    EXPECT_FALSE(dos_commit(handle));
    EXPECT_EQ(read_file(report), bytes("old report\r\n"));
    EXPECT_EQ(names_in(dir.path), std::vector<std::string>{"WIPE.RPT"});
}

TEST(DiskDos, CreateWhereNoFileCanBe)
{
    ScratchDir dir;
    EXPECT_EQ(dos_create((dir / "missing/WIPE.RPT").c_str()), -1);
    EXPECT_EQ(dos_write(-1, "x", 1), -1);
    EXPECT_FALSE(dos_commit(-1));
    // An ordinary open file is not a created one.
    std::string file = make_image(dir, "plain", 3, 'p');
    int handle = dos_open(file.c_str());
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos_write(handle, "x", 1), -1);
    EXPECT_FALSE(dos_commit(handle));
    dos_close(handle);
    EXPECT_EQ(read_file(file), std::vector<uint8_t>(3, 'p'));
}

TEST(DiskDos, BlocksAreAlignedForDirectTransfers)
{
    // Sizes that are no multiple of 4096 must still start on a 4096-byte boundary.
    for (size_t size : {size_t(1), size_t(512), size_t(32768), size_t(100000)}) {
        void* block = dos_alloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u) << size;
        std::memset(block, 0, size);
        dos_free(block);
    }
}

}
