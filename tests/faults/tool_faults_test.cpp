// The real verifier and copier over the FUSE disk whose sectors 100-102
// cannot be read: the rest is copied, those are listed and written as zeros.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_disk.h"
#include "support/tool_run.h"

namespace {

using fault_disk::FaultMount;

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
    ASSERT_EQ(copied.size(), disk_bytes);
    for (uint64_t s = 0; s < disk_bytes / 512; ++s) {
        char expected = s >= 100 && s <= 102 ? '\0' : '\x5A';
        ASSERT_EQ(copied.compare(s * 512, 512, std::string(512, expected)), 0) << s;
    }
}

TEST_F(ToolFaults, VerifierListsUnreadableSectorsApart)
{
    ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {mount.disk(), "--expect", "byte:5A"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "unreadable sectors of " + mount.disk() + ": 100-102\n"
                     "verdict: differ; byte:5A; 16384 of 16384 sectors checked, 0 differ, 3 unreadable\n");
}

}
