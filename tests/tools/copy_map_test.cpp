// The real velqor-copy with a map or a target that must not be written: the
// source, the target, a FIFO, a device or a file that is no map of this
// copy as the map, a map too large to be one, and a target under /dev that
// does not exist. Each is refused, and every file stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/tool_run.h"

namespace {

constexpr uint64_t sectors = 16384;     // 8 MiB

struct CopyMapPaths : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char name[] = "/tmp/velqor-copy-map-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
};

TEST_F(CopyMapPaths, WhatIsNoMapOfThisCopyIsRefusedUntouched)
{
    make_image(at("source.img"), sectors, 3);
    make_image(at("target.img"), sectors, 9);
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    std::ofstream(at("notes.txt")) << "kept\n";
    std::ofstream(at("other.map")) << "velqor-copy map 2\nsource " << at("a.img") << "\ntarget " << at("b.img") << "\n";
    // A sparse file far longer than any map of 8 MiB can be.
    std::ofstream(at("huge.map")).close();
    std::filesystem::resize_file(at("huge.map"), 1u << 30);
    std::filesystem::create_directory_symlink("/dev", at("devices"));
    std::vector<std::string> kept{"source.img", "target.img", "notes.txt", "other.map"};
    std::map<std::string, std::string> before;
    for (const std::string& name : kept) before[name] = slurp(at(name));

    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--map", at("source.img")}, "the map " + at("source.img") + " is the source of the copy: nothing written"},
        {{"--map", at("target.img")}, "the map " + at("target.img") + " is the target of the copy: nothing written"},
        {{"--map", at("fifo")}, "the map " + at("fifo") + " is a FIFO, not a map: nothing written"},
        {{"--map", "/dev/null"}, "the map /dev/null is a character device, not a map: nothing written"},
        {{"--map", at("notes.txt")}, at("notes.txt") + " is not a map of this copy and is left as it is"},
        {{"--map", at("other.map")}, at("other.map") + " is not a map of this copy and is left as it is"},
        {{"--map", "/dev/zero", "--resume"}, "the map /dev/zero is a character device, not a map: nothing written"},
        {{"--map", at("fifo"), "--resume"}, "the map " + at("fifo") + " is a FIFO, not a map: nothing written"},
        {{"--map", at("huge.map"), "--resume"}, "the map " + at("huge.map") + " cannot be read: larger than "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{at("source.img"), at("target.img"), "--yes"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = run_tool(VELQOR_COPY_BINARY, args, dir);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    for (const std::string& name : kept) EXPECT_EQ(slurp(at(name)), before[name]) << name;
    struct stat st{};
    ASSERT_EQ(stat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A disk that is not there is not made up, however it is reached.
    for (std::string target : {std::string("/dev/velqor-no-such-disk"), at("devices/velqor-no-such-disk")}) {
        ToolRun r = run_tool(VELQOR_COPY_BINARY, {at("source.img"), target, "--yes", "--map", at("t.map")}, dir);
        EXPECT_EQ(r.status, 2) << target;
        EXPECT_NE(r.err.find(target + ": no such disk (no image is made under /dev)"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists("/dev/velqor-no-such-disk"));
    }
    EXPECT_FALSE(std::filesystem::exists(at("t.map")));
}

TEST_F(CopyMapPaths, AMapOfThisCopyIsReplacedAndANewImageIsSaid)
{
    make_image(at("source.img"), sectors, 3);
    ToolRun r = run_tool(VELQOR_COPY_BINARY, {at("source.img"), at("new.img"), "--yes", "--map", at("t.map")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velqor-copy: " + at("new.img") +
                         " did not exist: it is a new image of 8388608 bytes, readable by its owner only\n");
    // Again over its own map: the copy of the same disks may replace it.
    r = run_tool(VELQOR_COPY_BINARY, {at("source.img"), at("new.img"), "--yes", "--map", at("t.map")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "verdict: exact; 16384 of 16384 sectors copied, 0 unreadable, 0 not written, 0 differ\n");
}

// A resume that would believe a map over disks that are no longer its own.
TEST_F(CopyMapPaths, AResumeRefusesADeletedTargetOrAChangedSource)
{
    make_image(at("source.img"), sectors, 3);
    std::vector<std::string> args{at("source.img"), at("target.img"), "--yes", "--map", at("t.map"), "--no-verify"};
    ASSERT_EQ(run_tool(VELQOR_COPY_BINARY, args, dir).status, 0);
    args.push_back("--resume");

    std::filesystem::remove(at("target.img"));
    ToolRun r = run_tool(VELQOR_COPY_BINARY, args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("target.img: No such file or directory"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(at("target.img")));

    // Another file of that size (its inode may be the old one's, freed).
    make_image(at("target.img"), sectors, 0, true);
    r = run_tool(VELQOR_COPY_BINARY, args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("velqor-copy: --resume: the ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("target"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(at("target.img")), std::string(sectors * 512, '\0'));

    args.pop_back();
    ASSERT_EQ(run_tool(VELQOR_COPY_BINARY, args, dir).status, 0);
    args.push_back("--resume");
    poke(at("source.img"), 5000, "changed");
    r = run_tool(VELQOR_COPY_BINARY, args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--resume: the source " + at("source.img") + " is not the disk the map"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

}
