// The real copier on loop devices: a copy onto one is exact, and a target
// that is mounted, backs a loop device, holds the source or lies on it is
// refused untouched. Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "root/mounted_loop.h"
#include "support/tool_run.h"

namespace {

constexpr uint64_t sectors = 16384;

struct CopyLoop : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
        char name[] = "/tmp/velqor-copy-loop-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        make_image(at("source.img"), sectors, 11);
    }
    void TearDown() override
    {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    ToolRun copy(const std::vector<std::string>& args) { return run_tool(VELQOR_COPY_BINARY, args, dir); }
};

TEST_F(CopyLoop, CopiesOntoALoopDeviceExactly)
{
    make_image(at("target.img"), sectors, 0, true);
    LoopDevice loop(at("target.img"));
    ASSERT_FALSE(loop.path.empty());
    ToolRun r = copy({at("source.img"), loop.path, "--yes", "--map", at("t.map")});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_tool(VELQOR_VERIFY_BINARY, {loop.path, "--same-as", at("source.img")}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(CopyLoop, RefusesATargetInUse)
{
    // A mounted file system on a loop device, and a file behind a loop device.
    make_image(at("fs.img"), 32768, 0, true);
    LoopDevice mounted_loop;
    Mounted mounted;
    ASSERT_TRUE(mount_ext4(at("fs.img"), at("mnt"), mounted_loop, mounted)) << std::strerror(errno);
    make_image(at("backing.img"), sectors, 0, true);
    LoopDevice backing_loop(at("backing.img"));
    std::string fs = slurp(at("fs.img")), backing = slurp(at("backing.img"));
    struct Case {
        std::string target, line;
    } cases[] = {
        {mounted_loop.path, "mounted, or held by another program"},
        {at("backing.img"), "backs loop device " + backing_loop.path},
    };
    for (const Case& c : cases) {
        ToolRun r = copy({at("source.img"), c.target, "--yes", "--map", at("t.map")});
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(at("fs.img")), fs);
    EXPECT_EQ(slurp(at("backing.img")), backing);
}

TEST_F(CopyLoop, RefusesADiskThatHoldsTheSourceOrLiesOnIt)
{
    make_image(at("parted.img"), 2 * sectors, 0, true);
    ASSERT_EQ(run_program({"sh", "-c", "echo 'start=2048, size=" + std::to_string(sectors) + "' | sfdisk -q " +
                                           at("parted.img")}),
              0);
    std::string out;
    ASSERT_EQ(run_program({"losetup", "-f", "-P", "--show", at("parted.img")}, &out), 0);
    LoopDevice parted;
    parted.path = out.substr(0, out.find('\n'));
    std::string partition = parted.path + "p1";
    for (int i = 0; i < 50 && access(partition.c_str(), F_OK) != 0; ++i) usleep(20000);
    if (access(partition.c_str(), F_OK) != 0) GTEST_SKIP() << "this kernel shows no partitions of a loop device";
    std::string disk = slurp(at("parted.img"));
    struct Case {
        std::string source, target, line;
    } cases[] = {
        {partition, parted.path, "it holds the source " + partition},
        {parted.path, partition, "it lies on the source " + parted.path},
    };
    for (const Case& c : cases) {
        ToolRun r = copy({c.source, c.target, "--yes", "--map", at("t.map")});
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(at("parted.img")), disk);
}

}
