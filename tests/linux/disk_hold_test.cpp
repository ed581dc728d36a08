// Disks opened for viewing on the Linux machine: nothing is written until
// the hold is taken, and the hold is refused while another holder has the
// disk, as a disk for wiping is.
#include <sys/file.h>

#include <cstring>

#include "linux/disk_fixture.h"
#include "platform/bios.h"
#include "platform/bios_blocks.h"
#include "platform/disk_hold.h"
#include "platform/disk_sync.h"
#include "platform/le.h"

namespace {

// Opens an image for viewing and follows it from write protected to held. Writes go through int
// 13h with a disk address packet, so the status seen is the one a BIOS caller gets. The other copy
// of the program is played by a second descriptor holding an flock on the same image. A refused
// hold leaves the disk in viewing, and it can be asked for again once the lock is gone.
uint8_t write_first_sector(uint8_t* buffer)
{
    static uint8_t packet[dap_bytes];
    std::memset(packet, 0, sizeof packet);
    packet[dap_size] = dap_bytes;
    packet[dap_count] = 1;
    FarPtr data = far_address(buffer, 512);
    // The far pointer is one 32-bit value with the segment in the upper half: 1234h:0010h becomes
    // 12340010h.
    put32(packet + dap_buffer, uint32_t(data.segment) << 16 | data.offset);
    put64(packet + dap_lba, 0);
    FarPtr at = far_address(packet, sizeof packet);
    Registers r{};
    // AH=43h is the extended write and DL=80h the first hard disk; the status comes back in AH.
    r.ax = 0x4300;
    r.dx = 0x80;
    r.ds = at.segment;
    r.si = at.offset;
    bios_disk(r);
    return uint8_t(r.ax >> 8);
}

TEST(DiskHold, ViewedImageIsWrittenOnlyOnceHeld)
{
    ScratchDir dir;
    std::string image = dir / "disk.img";
    write_file(image, std::vector<uint8_t>(4096 * 512, 0x11));
    unsetenv("VELQOR_DISK_LOG");
    std::string error;
    ASSERT_EQ(linux_disks_open_viewing(error, image.c_str()), 0) << error;
    ASSERT_EQ(linux_disk_count(), 1);
    EXPECT_TRUE(disk_viewing_only(0x80));
    EXPECT_EQ(disk_hold_notice(0x80), "");

    alignas(4096) static uint8_t sector[512];
    std::memset(sector, 0x22, sizeof sector);
    EXPECT_EQ(write_first_sector(sector), 0x03) << "write protected while viewed";

    // Another copy of the program holds it: viewed still, never held.
    int other = open(image.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // An flock belongs to the open file description, so a second open conflicts even within one
    // process.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::string why;
    EXPECT_EQ(disk_take_hold(0x80, why), 0x03);
    EXPECT_EQ(why, "in use by another copy of the program");
    EXPECT_TRUE(disk_viewing_only(0x80));
    close(other);

    EXPECT_EQ(disk_take_hold(0x80, why), 0) << why;
    EXPECT_FALSE(disk_viewing_only(0x80));
    EXPECT_EQ(write_first_sector(sector), 0x00);
    EXPECT_EQ(disk_sync(0x80), 0);
    EXPECT_EQ(read_sectors(image, 0, 1), std::vector<uint8_t>(512, 0x22));
    // The neighbouring sector keeps its 0x11 fill, so the write covered one sector and no more.
    EXPECT_EQ(read_sectors(image, 1, 1), std::vector<uint8_t>(512, 0x11));
    // Held now: a second copy of the program is kept away.
    int again = open(image.c_str(), O_RDONLY);
    EXPECT_NE(flock(again, LOCK_EX | LOCK_NB), 0);
    close(again);
    linux_disks_close();
}

TEST(DiskHold, ViewingSeesAnotherHolderAtOpening)
{
    ScratchDir dir;
    std::string image = dir / "disk.img";
    write_file(image, std::vector<uint8_t>(4096 * 512, 0));
    int other = open(image.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    unsetenv("VELQOR_DISK_LOG");
    std::string error;
    // Another holder does not stop a viewing; it is reported through the notice instead.
    ASSERT_EQ(linux_disks_open_viewing(error, image.c_str()), 0) << error;
    EXPECT_EQ(disk_hold_notice(0x80), "in use by another copy of the program");
    linux_disks_close();
    close(other);

    EXPECT_NE(linux_disks_open_viewing(error, (dir / "missing.img").c_str()), 0);
    EXPECT_EQ(error, "velqor: " + (dir / "missing.img") + ": No such file or directory");
}

}
