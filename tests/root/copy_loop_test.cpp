// The real copier on loop devices: a copy onto one is exact, and a target
// that is mounted, backs a loop device, holds the source or lies on it is
// refused untouched. Needs root; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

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

// A loop device writes into its backing file wherever it starts: one over
// the source, at any offset, or over a file that lies on the source, is
// the source. Each is refused and the source keeps every byte.
TEST_F(CopyLoop, RefusesALoopDeviceOverTheSource)
{
    struct Case {
        const char* name;
        std::vector<std::string> losetup;   // before the source's path
        uint64_t grow;                      // bytes the source has while the loop is set up
        const char* line;
    } cases[] = {
        {"offset_0", {}, 0, "it is a loop device over the source " },
        // Made as large as the source: the file grown, the loop set up, the file shrunk back.
        {"offset_1_mib", {"-o", "1048576"}, 1u << 20, "it is a loop device over the source "},
        {"size_limit", {"--sizelimit", "4194304"}, 0, "it is a loop device over the source "},
    };
    const std::string source = at("source.img");
    std::string before = slurp(source);
    for (const Case& c : cases) {
        if (c.grow) std::filesystem::resize_file(source, sectors * 512 + c.grow);
        std::vector<std::string> args{"losetup", "-f", "--show"};
        args.insert(args.end(), c.losetup.begin(), c.losetup.end());
        args.push_back(source);
        std::string out;
        ASSERT_EQ(run_program(args, &out), 0) << c.name;
        LoopDevice loop;
        loop.path = out.substr(0, out.find('\n'));
        if (c.grow) std::filesystem::resize_file(source, sectors * 512);
        ToolRun r = copy({source, loop.path, "--yes", "--map", at("t.map")});
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_NE(r.err.find(loop.path + ": " + c.line + source), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(slurp(source), before) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(at("t.map")));
}

TEST_F(CopyLoop, RefusesALoopDeviceOverAFileThatLiesOnTheSource)
{
    // The source holds a file system, mounted from a loop device; a file in
    // it backs the target loop device.
    const std::string source = at("fs.img"), point = at("mnt");
    make_image(source, 4 * sectors, 0, true);
    ASSERT_EQ(run_program({"mkfs.ext4", "-q", "-F", source}), 0);
    LoopDevice fs_loop(source);
    ASSERT_FALSE(fs_loop.path.empty());
    std::filesystem::create_directory(point);
    ASSERT_EQ(mount(fs_loop.path.c_str(), point.c_str(), "ext4", 0, nullptr), 0) << std::strerror(errno);
    Mounted mounted;
    mounted.point = point;
    make_image(point + "/inner.img", sectors, 0, true);
    LoopDevice inner(point + "/inner.img");
    ASSERT_FALSE(inner.path.empty());
    ToolRun r = copy({source, inner.path, "--yes", "--map", at("t.map")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(inner.path + ": it writes into the source " + source + " through loop device " + fs_loop.path),
              std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(point + "/inner.img"), std::string(sectors * 512, '\0'));
}

}
