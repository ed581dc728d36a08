// Asking real disks that have nothing to say: image files and a block
// device without SCSI or NVMe pass-through come out without identity.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/identify.h"

namespace {

struct IdentifyDisks : ::testing::Test {
    std::string dir;
    std::string loop;

    void SetUp() override
    {
        char pattern[] = "/tmp/velqor-identify-XXXXXX";
        // mkdtemp writes the chosen name into the array, which is why the pattern is not a string
        // constant.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }

    void TearDown() override
    {
        // Closed first, so that no disk is still open when the loop device is detached and the
        // images are deleted.
        linux_disks_close();
        // never left unset: an open would then offer the machine's own disks
        setenv("VELQOR_DISKS", "/nonexistent/velqor-test-disk", 1);
        if (!loop.empty()) std::system(("losetup -d " + loop).c_str());
        std::system(("rm -rf " + dir).c_str());
    }

    std::string image(const char* name)
    {
        std::string path = dir + "/" + name;
        // The image is 1 MiB, or 2048 sectors of 512 bytes. A fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(truncate_to(path, 1 << 20), 0);
        return path;
    }

    static int truncate_to(const std::string& path, off_t size)
    {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return -1;
        std::fclose(f);
        return truncate(path.c_str(), size);
    }

    // The list is handed over in the environment, with a colon between paths, so it has to be set
    // before the open.
    void open_disks(const std::string& list)
    {
        setenv("VELQOR_DISKS", list.c_str(), 1);
        std::string error;
        ASSERT_EQ(linux_disks_open(error), 0) << error;
    }

    // Expects the disks to be open already and checks that each entry is wholly blank, down to
    // single words and bytes.
    static void expect_no_identity(int count)
    {
        linux_identify_disks();
        ASSERT_EQ(disk_identity_count, count);
        for (int i = 0; i < count; ++i) {
            EXPECT_FALSE(disk_identity[i].ata) << i;
            EXPECT_FALSE(disk_identity[i].scsi) << i;
            for (uint16_t w : disk_identity[i].identify) ASSERT_EQ(w, 0);
            for (uint8_t b : disk_identity[i].inquiry) ASSERT_EQ(b, 0);
            // Nothing beyond what they report, either.
            const DiskCapacity& c = disk_identity[i].capacity;
            EXPECT_FALSE(c.native.answered || c.native_ext.answered || c.overlay) << i;
            EXPECT_EQ(c.other_namespaces + c.unallocated, 0u) << i;
        }
        EXPECT_FALSE(linux_aspi_present());
    }
};

TEST_F(IdentifyDisks, ImageFilesHaveNoIdentity)
{
    open_disks(image("a.img") + ":" + image("b.img"));
    expect_no_identity(2);
}

TEST_F(IdentifyDisks, LoopDeviceHasNoIdentity)
{
    if (geteuid() != 0) GTEST_SKIP() << "a loop device needs root";
    std::string path = image("loop.img");
    FILE* p = popen(("losetup -f --show " + path + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    // Kept in the fixture at once, so TearDown detaches the device even if a later check fails.
    // The name comes with a line end, which is removed before use.
    if (std::fgets(line, sizeof line, p)) loop = line;
    pclose(p);
    while (!loop.empty() && loop.back() == '\n') loop.pop_back();
    if (loop.empty()) GTEST_SKIP() << "no loop device could be set up";
    open_disks(loop);
    // Makes sure the disk was opened as a block device; otherwise this would only repeat the image
    // file test.
    ASSERT_TRUE(linux_disk(0).block_device);
    expect_no_identity(1);
}

}
