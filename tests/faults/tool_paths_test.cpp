// A disk with unreadable sectors named by a path that holds control bytes:
// the lines that list them show the path escaped, as every other line does.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_disk.h"
#include "support/tool_run.h"

namespace {

TEST(ToolPaths, UnreadableSectorsOfAnOddlyNamedDiskAreListedEscaped)
{
    std::string why = fault_disk::fuse_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fault_disk::FaultMount mount;
    ASSERT_TRUE(mount.start(8u << 20, 0x00, {"--fail-read=100-102"}, why)) << why;
    char name[] = "/tmp/velqor-tool-paths-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    std::string dir = name;
    std::string odd = dir + "/d\x1b[31m.img", shown = dir + "/d\\x1b[31m.img";
    std::filesystem::create_symlink(mount.disk(), odd);
    ToolRun r = run_tool(VELQOR_VERIFY_BINARY, {odd, "--expect", "zeros"}, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "unreadable sectors of " + shown + ": 100-102\n"
                     "verdict: differs; zeros; 16384 of 16384 sectors checked, 0 differ, 3 unreadable\n");
    r = run_tool(VELQOR_COPY_BINARY, {odd, dir + "/t.img", "--yes", "--map", dir + "/t.map"}, dir);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    std::filesystem::remove_all(dir);
}

}
