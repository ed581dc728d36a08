// Files and devices under a loop device are refused like a mounted disk:
// O_EXCL on them succeeds, yet writing them writes under whatever is
// mounted from the loop device. Needs root; skipped otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "linux/disk_fixture.h"
#include "platform/linux/disks/loop_backing.h"
#include "root/mounted_loop.h"
#include "support/programs.h"

namespace {

constexpr uint64_t image_bytes = 16 << 20;

// The whole file. (Not read_file: the tmux harness linked beside this
// test has a function of that name and signature.)
std::vector<uint8_t> whole_image(const std::string& path) { return read_sectors(path, 0, image_bytes / 512 + 1); }

struct UnderLoop : LinuxDisks {
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need root";
        LinuxDisks::SetUp();
    }
    void TearDown() override
    {
        if (geteuid() == 0) LinuxDisks::TearDown();
    }

    std::string refusal(const std::string& list)
    {
        std::string error;
        EXPECT_EQ(open_disks(list, error), 2) << list;
        EXPECT_EQ(linux_disk_count(), 0) << list;
        return error;
    }
};

TEST_F(UnderLoop, ImageOfAMountedFileSystemIsRefusedByEveryName)
{
    std::string image = make_image(dir, "fs.img", image_bytes);
    LoopDevice loop;
    Mounted mounted;
    ASSERT_TRUE(mount_ext4(image, dir / "mnt", loop, mounted)) << std::strerror(errno);
    std::vector<uint8_t> before = whole_image(image);

    std::filesystem::create_symlink(image, dir / "link.img");
    std::filesystem::create_hard_link(image, dir / "hard.img");
    for (const std::string& name : {image, dir / "link.img", dir / "hard.img", dir.path + "/./fs.img"})
        EXPECT_EQ(refusal(name), "velqor: VELQOR_DISKS entry " + name + ": backs loop device " + loop.path +
                                     ", whose file system may be mounted");
    // After the first entry is taken, the second still ends the start.
    std::string plain = make_image(dir, "plain.img", 4096 * 512);
    EXPECT_NE(refusal(plain + ":" + image).find("backs loop device " + loop.path), std::string::npos);
    // The loop device itself is held by the mount.
    EXPECT_NE(refusal(loop.path).find("mounted"), std::string::npos);

    // Renamed, then its first name removed: /sys shows "(deleted)", the
    // device and inode still tell.
    std::filesystem::rename(image, dir / "moved.img");
    std::filesystem::remove(dir / "hard.img");
    std::filesystem::create_hard_link(dir / "moved.img", dir / "hard.img");
    std::filesystem::remove(dir / "moved.img");
    EXPECT_NE(refusal(dir / "hard.img").find("backs loop device " + loop.path), std::string::npos);

    EXPECT_EQ(whole_image(dir / "hard.img"), before) << "the image was written";
    EXPECT_EQ(whole_image(mounted.point + "/kept"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
}

TEST_F(UnderLoop, LoopDevicesSharingAFileAndALoopOverALoop)
{
    std::string image = make_image(dir, "disk.img", image_bytes, 0xE5);
    LoopDevice whole(image);
    ASSERT_FALSE(whole.path.empty());
    // The second one from 1 MiB on, 4 MiB long: another window on the same file.
    LoopDevice window;
    std::string out;
    ASSERT_EQ(run_program({"losetup", "-f", "--show", "-o", "1048576", "--sizelimit", "4194304", image}, &out), 0);
    window.path = out.substr(0, out.find('\n'));
    ASSERT_FALSE(window.path.empty());

    std::string tail = ", whose file system may be mounted";
    EXPECT_EQ(refusal(whole.path), "velqor: VELQOR_DISKS entry " + whole.path +
                                       ": its backing file also backs loop device " + window.path + tail);
    EXPECT_EQ(refusal(window.path), "velqor: VELQOR_DISKS entry " + window.path +
                                        ": its backing file also backs loop device " + whole.path + tail);
    EXPECT_NE(refusal(image).find(": backs loop device /dev/loop"), std::string::npos);
    EXPECT_NE(refusal(window.path + ":" + image).find(window.path + ": its backing file also backs"),
              std::string::npos);
    ASSERT_TRUE(window.detach());

    // Alone over its file, a loop device is a disk like any other...
    open_disks(whole.path);
    EXPECT_EQ(linux_disk_count(), 1);
    linux_disks_close();
    // ...but not when its file is listed too, in either order.
    EXPECT_NE(refusal(whole.path + ":" + image).find("entry " + image + ": backs loop device " + whole.path),
              std::string::npos);
    EXPECT_NE(refusal(image + ":" + whole.path).find("entry " + image + ": backs loop device " + whole.path),
              std::string::npos);
    // A loop device over it: writing it writes under the other one.
    LoopDevice upper(whole.path);
    ASSERT_FALSE(upper.path.empty());
    EXPECT_EQ(refusal(whole.path), "velqor: VELQOR_DISKS entry " + whole.path + ": backs loop device " +
                                       upper.path + tail);
    EXPECT_EQ(whole_image(image), std::vector<uint8_t>(image_bytes, 0xE5)) << "the image was written";
}

// Without the device node (a /dev of another name space), the path that
// /sys gives still finds the file, renamed or not.
TEST_F(UnderLoop, WithoutTheNodeTheBackingPathTells)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    LoopDevice loop(image);
    ASSERT_FALSE(loop.path.empty());
    std::filesystem::rename(image, dir / "renamed.img");
    std::filesystem::create_directory(dir / "dev");
    struct stat st{};
    ASSERT_EQ(stat((dir / "renamed.img").c_str(), &st), 0);
    std::string name = loop.path.substr(loop.path.rfind('/') + 1);
    std::vector<LoopBacking> found;
    for (const LoopBacking& l : bound_loops("/sys/block", dir / "dev"))
        if (l.loop == dir / ("dev/" + name)) found.push_back(l);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file_device, uint64_t(st.st_dev));
    EXPECT_EQ(found[0].file_inode, uint64_t(st.st_ino));
    EXPECT_EQ(found[0].file_rdevice, 0u);
}

}
