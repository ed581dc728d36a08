// Which disks the machine offers, and how it refuses what it cannot use.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "linux/disk_fixture.h"
#include "platform/linux/disks/disk.h"
#include "platform/bios.h"

namespace {

// Checks how the list of disks is made, first in the pure functions and then by opening images.
// VELQOR_DISKS is split at colons, names from a block directory are filtered and sorted, and the
// files are opened under a lock. An explicit list is refused as a whole at its first unusable
// entry, whereas discovery skips such a disk and names it in the report. The last tests cover the
// request log, which is opened along with the disks.
TEST(DiskList, ParsesColonSeparatedEntries)
{
    struct Case {
        const char* value;
        std::vector<std::string> paths;     // empty: refused
    } cases[] = {
        {"/dev/sdb", {"/dev/sdb"}},
        {"/dev/sdb:disk.img:/tmp/a b.img", {"/dev/sdb", "disk.img", "/tmp/a b.img"}},
        {"", {}},
        {"a::b", {}},
        {":a", {}},
        {"a:", {}},
        {":", {}},
    };
    for (const Case& c : cases) {
        // Starts with a stale entry to show that the parser replaces the contents, and leaves
        // nothing behind when it refuses.
        std::vector<std::string> paths{"stale"};
        std::string error;
        bool ok = parse_disk_list(c.value, paths, error);
        // An empty expected list stands for a refusal, as no accepted value yields zero entries.
        EXPECT_EQ(ok, !c.paths.empty()) << c.value;
        EXPECT_EQ(paths, c.paths) << c.value;
        EXPECT_EQ(error.empty(), ok) << c.value;
    }
}

TEST(DiskList, WholeDisksInNaturalOrder)
{
    // Mixes whole disks with partitions, boot areas, virtual devices and malformed names. Order
    // goes by number and by length of the letters, not plain text: nvme2n2 comes before nvme2n10,
    // and sdz before sdaa.
    std::vector<std::string> listing = {
        ".", "..", "sdaa", "sdb", "loop0", "sda", "nvme10n1", "ram0", "zram0", "dm-0", "md127",
        "sr0", "sdz", "nvme2n1", "nvme0c0n1", "nvme0n1p1", "mmcblk0boot0", "mmcblk0rpmb", "mmcblk1",
        "mmcblk0", "sda1", "vda", "hdb", "hda", "nvme2n10", "nvme2n2", "fd0", "sdA", "nvmen1", "sd",
    };
    std::vector<std::string> expected = {
        "hda", "hdb", "mmcblk0", "mmcblk1", "nvme2n1", "nvme2n2", "nvme2n10", "nvme10n1",
        "sda", "sdb", "sdz", "sdaa", "vda",
    };
    EXPECT_EQ(whole_disks(listing), expected);
}

TEST(DiskList, RemovableFlag)
{
    EXPECT_TRUE(parse_removable("1\n"));
    EXPECT_TRUE(parse_removable("1"));
    EXPECT_FALSE(parse_removable("0\n"));
    EXPECT_FALSE(parse_removable(""));
    // The whole text must be 1, with or without a newline; a leading 1 is not enough.
    EXPECT_FALSE(parse_removable("10\n"));
}

using DiskOpen = LinuxDisks;

TEST_F(DiskOpen, ImageSizesInWholeSectors)
{
    std::string whole = make_image(dir, "whole.img", 4096 * 512);
    // 2016 sectors is also the smallest size accepted; the refusal test below uses 2015.
    std::string ragged = make_image(dir, "ragged.img", 2016 * 512 + 100);
    open_disks(whole + ":" + ragged);
    ASSERT_EQ(linux_disk_count(), 2);
    EXPECT_EQ(linux_disk(0).path, whole);
    EXPECT_FALSE(linux_disk(0).block_device);
    EXPECT_EQ(linux_disk(0).sector_bytes, 512u);
    EXPECT_EQ(linux_disk(0).size_bytes, 4096u * 512);
    // The 100 bytes past the last whole sector cannot be addressed, and the
    // operator is told so on leaving.
    EXPECT_EQ(linux_disk(1).size_bytes, 2016u * 512);
    EXPECT_FALSE(linux_disk(1).removable);
    EXPECT_EQ(linux_disks_report(),
              "velqor: " + ragged + ": the last 100 bytes are less than a sector; no pass reaches them\n");
}

TEST_F(DiskOpen, RefusesEntriesItCannotUse)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    std::string empty = make_image(dir, "empty.img", 0);
    std::string crumb = make_image(dir, "crumb.img", 511);
    std::string tiny = make_image(dir, "tiny.img", 2015 * 512);
    std::filesystem::create_directory(dir / "folder");
    mkfifo((dir / "pipe").c_str(), 0600);
    // Nine entries: one more than the machine offers.
    std::string nine = image;
    // The image itself and d1 to d8 make nine.
    for (int i = 1; i < 9; ++i) nine += ":" + make_image(dir, "d" + std::to_string(i) + ".img", 4096 * 512);
    // Each list is opened as VELQOR_DISKS, and its error must contain both entry and why. The /./
    // entry spells the path of the first image differently, so comparing the paths as text would
    // not find the duplicate.
    struct Case {
        std::string list, entry, why;
    } cases[] = {
        {dir / "missing.img", dir / "missing.img", "No such file or directory"},
        {dir / "folder", dir / "folder", "not a block device or a regular file"},
        {"/dev/null", "/dev/null", "not a block device or a regular file"},
        {dir / "pipe", dir / "pipe", "not a block device or a regular file"},
        {empty, empty, "smaller than one sector"},
        {crumb, crumb, "smaller than one sector"},
        {tiny, tiny, "too small: 2015 sectors, fewer than the 2016 of two BIOS cylinders"},
        {image + "::" + image, "VELQOR_DISKS", "empty entry"},
        {"", "VELQOR_DISKS", "empty"},
        {image + ":" + dir.path + "/./disk.img", dir.path + "/./disk.img", "the same disk as " + image},
        {nine, "VELQOR_DISKS lists 9 disks", "at most 8"},
    };

    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(open_disks(c.list, error), 2) << c.list;
        // The message is one line without a newline at its end.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(error.starts_with("velqor: ")) << error;
        EXPECT_NE(error.find(c.entry), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // Nothing stays open after a refusal, not even the good entries before it.
        EXPECT_EQ(linux_disk_count(), 0) << c.list;
    }
}

TEST_F(DiskOpen, SecondOpenerIsRefusedEitherWay)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    open_disks(image);
    // Another program (or another copy of this one) asking for the lock.
    int other = open(image.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);

    // Closing the disks gives up the lock, so the same descriptor that was refused above now gets
    // it and becomes the holder.
    linux_disks_close();
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::string error;
    EXPECT_EQ(open_disks(image, error), 2);
    EXPECT_NE(error.find("in use by another copy of the program"), std::string::npos) << error;
    close(other);
}

// A /sys/block of our own, whose disks are image files in a /dev of our own.
TEST_F(DiskOpen, DiscoveryLeavesOutWhatItCannotOpenAndNamesIt)
{
    std::string sys = dir / "sys-block", dev = dir / "dev";
    std::filesystem::create_directory(sys);
    std::filesystem::create_directory(dev);
    // Ten sd disks, made out of order, and two devices that are not offered. With sdb locked and
    // sdc empty, exactly eight remain: sda and sdd to sdj.
    std::vector<std::string> names = {"sdj", "sda", "sdb", "sdc", "sdd", "sde", "sdf", "sdg", "sdh", "sdi", "loop0", "sr0"};
    for (const std::string& n : names) {
        std::filesystem::create_directory(sys + "/" + n);
        make_image(dir, "dev/" + n, n == "sdc" ? 0 : 4096 * 512);
    }
    // Eight disks are already taken when sdk is reached, so the report gives the limit as the
    // reason and not the absent node.
    std::filesystem::create_directory(sys + "/sdk");    // no device node
    int held = open((dev + "/sdb").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    open_disks(make_image(dir, "first.img", 4096 * 512));   // a fresh report
    linux_disks_close();
    // Called directly with both directories, so the test does not depend on the disks of the
    // machine it runs on.
    open_discovered(sys, dev);
    std::vector<std::string> offered;
    for (int i = 0; i < linux_disk_count(); ++i) offered.push_back(linux_disk(i).path);
    EXPECT_EQ(offered, (std::vector<std::string>{dev + "/sda", dev + "/sdd", dev + "/sde", dev + "/sdf",
                                                 dev + "/sdg", dev + "/sdh", dev + "/sdi", dev + "/sdj"}));
    EXPECT_EQ(linux_disks_report(), "velqor: left out " + dev + "/sdb: in use by another copy of the program\n"
                                    "velqor: left out " + dev + "/sdc: smaller than one sector of 512 bytes\n"
                                    "velqor: left out " + dev + "/sdk: only 8 disks can be offered\n");
    close(held);
}

TEST_F(DiskOpen, RequestLogAppendsOneLineARequest)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    std::string log = dir / "requests.log";
    // Earlier content must survive, which shows that the log is appended to and not truncated.
    write_file(log, {'o', 'l', 'd', '\n'});
    // Set before the disks are opened, because that is when the log is opened.
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(image);
    // The counter is not reset for a test, so only the difference counts.
    uint64_t before = linux_disk_requests;
    Registers r{};
    r.ax = 0x0800;
    r.dx = 0x0080;
    bios_disk(r);
    r = Registers{};
    r.ax = 0x0800;
    // Drive 85h does not exist; the request is answered with status 01h but is still counted and
    // logged.
    r.dx = 0x0085;
    bios_disk(r);
    linux_disks_close();
    EXPECT_EQ(linux_disk_requests, before + 2);
    std::vector<uint8_t> text = read_file(log);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "old\n"
              "int13 08h drive 80h lba 0 count 0 status 00h errno 0\n"
              "int13 08h drive 85h lba 0 count 0 status 01h errno 0\n");
}

TEST_F(DiskOpen, RequestLogNeverFollowsALink)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    // An ordinary file that would do as a log by itself, so the link is the one reason to refuse.
    std::string victim = make_image(dir, "victim", 4, 'v');
    std::filesystem::create_symlink(victim, dir / "link.log");
    setenv("VELQOR_DISK_LOG", (dir / "link.log").c_str(), 1);
    std::string error;
    EXPECT_EQ(open_disks(image, error), 2);
    EXPECT_NE(error.find("VELQOR_DISK_LOG"), std::string::npos) << error;
    // The image was usable, but a refused log leaves no disk open either.
    EXPECT_EQ(linux_disk_count(), 0);
    EXPECT_EQ(read_file(victim), std::vector<uint8_t>(4, 'v'));
}

}
