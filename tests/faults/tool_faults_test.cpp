// The real verifier and copier over the FUSE disk whose sectors 100-102
// cannot be read: the rest is copied, those are listed and written as zeros;
// their reports.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_disk.h"
#include "support/tool_run.h"

namespace {

using fault_disk::FaultMount;

// Runs the real copy and verify programs against a simulated 8 MiB disk and checks their exit
// status, printed lines and report files. ToolFaults mounts a new disk filled with 5Ah and makes a
// scratch folder before each test, and the tests put targets, maps and program copies in that
// folder. 8 MiB is 8388608 bytes, or 16384 sectors of 512, the total seen in the expected texts.
constexpr uint64_t disk_bytes = 8u << 20;

struct ToolFaults : ::testing::Test {
    FaultMount mount;
    std::string dir;
    void SetUp() override
    {
        std::string why = fault_disk::fuse_unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(mount.start(disk_bytes, 0x5A, {"--fail-read=100-102"}, why)) << why;
        char name[] = "/tmp/velqor-tool-faults-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override
    {
        // dir is still empty when SetUp skipped or failed before the folder was made, and TearDown
        // runs in those cases too.
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

TEST_F(ToolFaults, CopierCopiesTheRestAndListsTheUnreadableSectors)
{
    std::string target = dir + "/target.img";
    ToolRun r = run_tool(VELQOR_COPY_BINARY, {mount.disk(), target, "--yes", "--map", dir + "/t.map"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "unreadable sectors of " + mount.disk() + " (written as zeros): 100-102\n"
                     "verdict: differs; 16384 of 16384 sectors copied, 3 unreadable, 0 not written, 0 differ\n");
    std::string copied = slurp(target);
    // The size must hold first, because compare() throws when s * 512 lies past the end of the
    // string.
    ASSERT_EQ(copied.size(), disk_bytes);
    for (uint64_t s = 0; s < disk_bytes / 512; ++s) {
        char expected = s >= 100 && s <= 102 ? '\0' : '\x5A';
        ASSERT_EQ(copied.compare(s * 512, 512, std::string(512, expected)), 0) << s;
    }
}

// The report's table after its hyphen line, without the line ends.
std::vector<std::string> report_table(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = text.find(std::string(48, '-') + "\r\n");
    if (at == std::string::npos) return lines;
    // Steps over the 48 hyphens and the CR LF, 50 characters. A last line without its own CR LF is
    // not returned.
    at += 50;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Sector 0 unreadable too, every other sector differing from zeros: the
// reports list sector 0 as a read error of CHS sector 1, the verifier's
// cut keeps the disk's first sectors of either kind, and both finish at
// the disk's end.
TEST_F(ToolFaults, ReportsListSectorZeroAndKeepDiskOrder)
{
    ASSERT_TRUE(mount.command("fail-read 0,100-102\n"));
    std::string verifier = dir + "/velqor-verify", copier = dir + "/velqor-copy";
    std::filesystem::copy_file(VELQOR_VERIFY_BINARY, verifier);
    std::filesystem::copy_file(VELQOR_COPY_BINARY, copier);
    const std::string sector_zero = "0          0         0     1      - Read error";

    ToolRun r = run_tool(verifier, {mount.disk(), "--expect", "zeros", "--report"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string report = slurp(dir + "/VERIFY.RPT");
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, "), std::string::npos) << report;
    EXPECT_NE(report.find("16384 errors found:\r\n"), std::string::npos) << report;
    std::vector<std::string> table = report_table(report);
    // The report counts 16384 errors, 4 unreadable sectors and 16380 holding 5Ah, but its table
    // stops at 2048 rows; sectors 100-102 must stand in their places among them.
    ASSERT_EQ(table.size(), 2048u) << report;
    EXPECT_EQ(table[0], sector_zero);
    for (uint64_t s = 0; s < table.size(); ++s) ASSERT_EQ(std::stoull(table[s]), s) << table[s];

    r = run_tool(copier, {mount.disk(), dir + "/target.img", "--yes", "--map", dir + "/t.map", "--report"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    report = slurp(dir + "/MIRROR.RPT");
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, Cyl:"), std::string::npos) << report;
    // 16 cylinders of 16 heads by 63 sectors are 16128 sectors; the remaining 256 are 4 heads
    // (252) and 4 sectors, which is sector 5 counted from 1.
    EXPECT_NE(report.find("Finishing Position:\r\nLBA: 16384, Cyl:16, Hd:4 , Sec:5\r\n"), std::string::npos)
        << report;
    table = report_table(report);
    ASSERT_EQ(table.size(), 4u) << report;
    EXPECT_EQ(table[0], sector_zero);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(table[i].substr(table[i].size() - 14), "  - Read error") << table[i];
}

TEST_F(ToolFaults, VerifierListsUnreadableSectorsApart)
{
    // The expected byte is the disk's fill, so no readable sector differs and status 1 comes from
    // the three unreadable ones alone.
    ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {mount.disk(), "--expect", "byte:5A"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "unreadable sectors of " + mount.disk() + ": 100-102\n"
                     "verdict: differs; byte:5A; 16384 of 16384 sectors checked, 0 differ, 3 unreadable\n");
}

}
