// int 13h over image files: the answers the probe reads, and transfers
// that reach exactly the bytes they name.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "drive/bios_disk.h"
#include "linux/disk_fixture.h"
#include "platform/bios.h"
#include "platform/le.h"

namespace {

// Calls the int 13h emulation with filled-in registers, as a program would, and then reads the
// image file directly to see which bytes changed. Two tables first check the pure parts, geometry
// and errno translation; the DiskBios fixture then builds requests by sector number or by
// cylinder, head and sector, and passes them through one checked call. Tests open the image, make
// their requests and close the disks before comparing the file. Images start filled with E5h, so
// an untouched sector can be told from a written one.
TEST(DiskGeometry, LbaAssistedTranslation)
{
    // Heads double from 16 until 1,024 cylinders of 63 sectors are enough, with 255 in place of
    // 256. With 16 heads a cylinder has 1008 sectors, so 1,032,192 still fit; one more needs 32
    // heads, and 1,032,193 / 2016 gives 512 cylinders. Past 128 heads a cylinder has 16,065
    // sectors: 8,257,537 / 16,065 gives 514.
    struct Case {
        uint64_t total;
        uint16_t cylinders, heads;
    } cases[] = {
        {1, 1, 16},                     // less than a cylinder: still one
        {4096, 4, 16},
        {1024ull * 16 * 63, 1024, 16},
        {1024ull * 16 * 63 + 1, 512, 32},
        {1024ull * 32 * 63, 1024, 32},
        {1024ull * 64 * 63, 1024, 64},
        {1024ull * 128 * 63, 1024, 128},
        {1024ull * 128 * 63 + 1, 514, 255},
        {78165360, 1024, 255},          // 40 GB: capped at 1,024 cylinders
        {1ull << 40, 1024, 255},
    };
    for (const Case& c : cases) {
        LbaAssistedGeometry g = lba_assisted_geometry(c.total);
        EXPECT_EQ(g.cylinders, c.cylinders) << c.total;
        EXPECT_EQ(g.heads, c.heads) << c.total;
        EXPECT_EQ(g.sectors, 63) << c.total;
    }
}

TEST(DiskStatus, ErrnoToBiosStatus)
{
    struct Case {
        int err;
        bool write;
        uint8_t status;
    } cases[] = {
        {EIO, true, 0xCC},     {EIO, false, 0x10},   {ENOSPC, true, 0xCC}, {EDQUOT, true, 0xCC},
        {EROFS, true, 0x03},   {EACCES, true, 0x03}, {EPERM, true, 0x03},  {ENODEV, true, 0xAA},
        {ENXIO, false, 0xAA},  {ENOMEDIUM, false, 0xAA}, {EINVAL, true, 0x01}, {ETIMEDOUT, false, 0x80},
        {EFBIG, true, 0xCC},   // past the file size limit
    };
    for (const Case& c : cases) EXPECT_EQ(disk_status_for_errno(c.err, c.write), c.status) << std::strerror(c.err);
    // BBh is success to the extended requests: no failure may answer it.
    for (int err = 1; err < 200; ++err) {
        EXPECT_NE(disk_status_for_errno(err, true), 0xBB);
        // Status 0 means success, so an errno without a case of its own must still give some
        // failure.
        EXPECT_NE(disk_status_for_errno(err, false), 0);
        EXPECT_NE(disk_status_for_errno(err, true), 0);
    }
}

constexpr uint64_t image_sectors = 20000;      // 19 cylinders of 16 heads

struct DiskBios : LinuxDisks {
    std::string image;
    uint8_t packet[16]{};
    uint8_t params[30]{};

    void SetUp() override
    {
        LinuxDisks::SetUp();
        image = make_image(dir, "disk.img", image_sectors * 512, 0xE5);
        // Segment 3000h now stands for packet and 3100h for params, so a request reaches them with
        // DS set and SI left at zero.
        far_register(0x3000, packet, sizeof packet);
        far_register(0x3100, params, sizeof params);
    }

    uint8_t call(Registers& r)
    {
        bios_disk(r);
        // Carry and a nonzero AH must agree, since a caller may test either one. Each request of
        // these tests passes this check.
        EXPECT_EQ((r.flags & flag_carry) != 0, hi(r.ax) != 0);
        return hi(r.ax);
    }
    uint8_t extended(uint8_t function, uint64_t lba, uint8_t count, uint16_t offset = 0, uint8_t drive = 0x80)
    {
        // The disk address packet: its size in byte 0, the sector count in byte 2, the far pointer
        // to the data at 4 and the 64-bit sector number at 8. The two bytes not set stay zero.
        packet[0] = 16;
        packet[2] = count;
        put32(packet + 4, far_pack(FarPtr{offset, segment_transfer}));
        put64(packet + 8, lba);
        Registers r{};
        r.ax = make_word(function, 0);
        r.dx = drive;
        r.ds = 0x3000;
        return call(r);
    }
    uint8_t chs(uint8_t function, uint16_t cylinder, uint8_t head, uint8_t sector, uint8_t count)
    {
        Registers r{};
        r.ax = make_word(function, count);
        // CH takes the low eight bits of the cylinder and the top two bits of CL its bits 8 and 9,
        // above the six-bit sector. Cylinder 767 (2FFh) gives FFh in CH and 80h in CL.
        r.cx = make_word(uint8_t(cylinder), uint8_t(sector | ((cylinder >> 2) & 0xC0)));
        r.dx = make_word(head, 0x80);
        r.es = segment_transfer;
        return call(r);
    }
    std::vector<uint8_t> sectors_of_image(uint64_t lba, uint64_t count)
    {
        // Reads the host file, not int 13h, so an error in the emulation cannot hide itself.
        return read_sectors(image, lba, count);
    }
};

TEST_F(DiskBios, DriveParametersOfAnImage)
{
    std::string second = make_image(dir, "second.img", 3000 * 512);
    open_disks(image + ":" + second);

    Registers r{};
    r.ax = 0x0800;
    r.dx = 0x0080;
    ASSERT_EQ(call(r), 0);
    EXPECT_EQ(lo(r.dx), 2);                     // disks
    EXPECT_EQ(hi(r.dx), 15);                    // maximum head
    // Undoes the packing of the cylinder. The answer is the highest number, not the count: 20000 /
    // 1008 is 19 cylinders, so 18.
    uint32_t max_cylinder = hi(r.cx) | uint32_t(lo(r.cx) & 0xC0) << 2;
    EXPECT_EQ(max_cylinder, image_sectors / (16 * 63) - 1);
    EXPECT_EQ(lo(r.cx) & 0x3F, 63);

    r = Registers{};
    r.ax = 0x0800;
    // With two disks open, 82h is the first number that is not there; the refusal still gives the
    // disk count in DL.
    r.dx = 0x0082;
    EXPECT_EQ(call(r), 0x01);
    EXPECT_EQ(lo(r.dx), 2);

    // The caller states the size of its buffer in the first word before the call. It reads 30
    // again afterwards, so the second 48h call needs no new value.
    put16(params, 30);
    r = Registers{};
    r.ax = 0x4800;
    r.dx = 0x0080;
    r.ds = 0x3100;
    ASSERT_EQ(call(r), 0);
    EXPECT_EQ(get16(params + 0), 30);
    EXPECT_EQ(get16(params + 2), 0);            // fixed
    EXPECT_EQ(get32(params + 8), 16u);
    EXPECT_EQ(get32(params + 12), 63u);
    EXPECT_EQ(get64(params + 16), image_sectors);
    EXPECT_EQ(get16(params + 24), 512);

    r.ax = 0x4800;
    r.dx = 0x0081;
    ASSERT_EQ(call(r), 0);
    EXPECT_EQ(get64(params + 16), 3000u);

    // Reset, extended read, extension check and disk type are refused even on a disk that exists.
    for (uint8_t function : {0x00, 0x42, 0x41, 0x15}) {
        r = Registers{};
        r.ax = make_word(function, 0);
        r.dx = 0x0080;
        EXPECT_EQ(call(r), 0x01) << int(function);
    }
}

TEST_F(DiskBios, ExtendedWriteReachesExactlyItsSectors)
{
    open_disks(image);
    // Each sector of the buffer carries its own value, byte 600 for instance 600 / 512 + 1 = 2, so
    // shifted or swapped sectors show up in the comparison.
    for (int i = 0; i < transfer_buffer_size; ++i) buffer[i] = uint8_t(i / 512 + 1);
    // Sector 19997: three sectors from here end exactly at the last one, 19999.
    uint64_t last = image_sectors - 3;
    EXPECT_EQ(extended(0x43, 100, 64), 0);
    // From 512 bytes into the buffer: not page-aligned, still exact.
    EXPECT_EQ(extended(0x43, last, 3, 512), 0);
    EXPECT_EQ(extended(0x44, 100, 64), 0);
    linux_disks_close();

    auto written = sectors_of_image(100, 64);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), buffer));
    auto tail = sectors_of_image(last, 3);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), buffer + 512));
    // The sectors just outside both writes: 99 and 164 around the first, 19996 before the second.
    for (uint64_t lba : {uint64_t(99), uint64_t(164), last - 1})
        EXPECT_EQ(sectors_of_image(lba, 1), std::vector<uint8_t>(512, 0xE5)) << lba;
}

TEST_F(DiskBios, ChsRequestsAndTheProbeRead)
{
    open_disks(image);
    std::memset(buffer, 0x5A, 1024);
    // Cylinder 2, head 3, sector 4 under 16 heads: LBA (2 * 16 + 3) * 63 + 3.
    EXPECT_EQ(chs(0x03, 2, 3, 4, 2), 0);
    EXPECT_EQ(chs(0x04, 2, 3, 4, 2), 0);
    // Cleared first, so that 5Ah in the buffer can only have come from the read.
    std::memset(buffer, 0, 1024);
    EXPECT_EQ(chs(0x02, 2, 3, 4, 1), 0);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[511], 0x5A);
    EXPECT_EQ(buffer[512], 0);                  // one sector asked for, one read
    EXPECT_EQ(chs(0x02, 0, 0, 1, 1), 0);
    EXPECT_EQ(buffer[0], 0xE5);
    linux_disks_close();
    // Head 35 of 63 sectors plus 3 is LBA 2208: 2208 and 2209 are written, their neighbours 2207
    // and 2210 are not.
    EXPECT_EQ(sectors_of_image(35 * 63 + 3, 2), std::vector<uint8_t>(1024, 0x5A));
    EXPECT_EQ(sectors_of_image(35 * 63 + 2, 1), std::vector<uint8_t>(512, 0xE5));
    EXPECT_EQ(sectors_of_image(35 * 63 + 5, 1), std::vector<uint8_t>(512, 0xE5));
}

TEST_F(DiskBios, RequestsOutsideTheDiskOrBadlyFormed)
{
    open_disks(image);
    // 19, one past the highest cylinder number, because cylinders count from 0.
    uint16_t cylinders = uint16_t(image_sectors / (16 * 63));
    // The requests run while the table is filled, in the order written. A sum of the last 64-bit
    // sector and 2 wraps round to 1, so an end check by plain addition would let it pass. Offset
    // 8200h plus 64 sectors (8000h) is 10200h, 200h beyond the segment. Sectors count from 1 and
    // heads from 0, so sector 0 and head 16 are the nearest bad values.
    struct Case {
        const char* what;
        uint8_t status;
        uint8_t answer;
    } cases[] = {
        {"43h starting past the end", 0x04, extended(0x43, image_sectors, 1)},
        {"43h running past the end", 0x04, extended(0x43, image_sectors - 2, 3)},
        {"44h running past the end", 0x04, extended(0x44, image_sectors - 1, 2)},
        {"43h at a 64-bit sector", 0x04, extended(0x43, 1ull << 40, 1)},
        {"43h at the last 64-bit sector", 0x04, extended(0x43, ~0ull, 2)},
        {"43h of no sectors", 0x01, extended(0x43, 0, 0)},
        {"43h beyond the 64 KiB of its segment", 0x01, extended(0x43, 0, 64, 0x8200)},
        {"43h on a drive that is not there", 0x01, extended(0x43, 0, 1, 0, 0x81)},
        {"03h past the last cylinder", 0x04, chs(0x03, cylinders, 0, 1, 1)},
        {"03h at sector 0", 0x04, chs(0x03, 0, 0, 0, 1)},
        {"03h at head 16", 0x04, chs(0x03, 0, 16, 1, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.status) << c.what;
    // The rest of the packet is left from the last extended call, one sector at LBA 0, and the
    // drive is now 80h: the size alone is wrong.
    packet[0] = 10;
    Registers r{};
    r.ax = 0x4300;
    r.dx = 0x0080;
    r.ds = 0x3000;
    EXPECT_EQ(call(r), 0x01) << "a packet shorter than 16 bytes";
    linux_disks_close();
    // The whole image is compared, so a refused request may not have written even the part that
    // lay inside the disk.
    EXPECT_EQ(read_sectors(image, 0, image_sectors), std::vector<uint8_t>(image_sectors * 512, 0xE5));
}

TEST_F(DiskBios, ProbeAndTransfersOfTheDriveLayer)
{
    open_disks(image);
    DriveRecord record{};
    probe_drive(record, 0);
    EXPECT_EQ(record.access_mode, 1);
    EXPECT_EQ(record_total_sectors(record), image_sectors);
    EXPECT_EQ(record.sector_factor, 1);
    EXPECT_EQ(record.count_in_native_sectors, 1);
    std::memset(buffer, 0x11, transfer_buffer_size);
    // Only buffer sector 5 holds 22h. The write below names it by its last argument, so 22h at
    // disk sector 7 proves the buffer position was honoured.
    std::memset(buffer + 5 * 512, 0x22, 512);
    EXPECT_EQ(write_sectors(record, 7, 1, 5), disk_ok);
    EXPECT_EQ(write_sectors(record, image_sectors - 64, 64, 0), disk_ok);
    EXPECT_EQ(verify_sectors(record, image_sectors - 64, 64), disk_ok);
    // 19937 + 64 is 20001, one sector too many.
    EXPECT_NE(write_sectors(record, image_sectors - 63, 64, 0), disk_ok);
    linux_disks_close();
    EXPECT_EQ(sectors_of_image(7, 1), std::vector<uint8_t>(512, 0x22));
    EXPECT_EQ(sectors_of_image(image_sectors - 64, 64), std::vector<uint8_t>(buffer, buffer + 64 * 512));
    EXPECT_EQ(sectors_of_image(6, 1), std::vector<uint8_t>(512, 0xE5));
}

TEST_F(DiskBios, AFailedFlushFailsWhatFollows)
{
    open_disks(image);
    EXPECT_EQ(extended(0x43, 0, 1), 0);
    // What a disk whose flush failed would hold.
    linux_disks_flush();
    EXPECT_EQ(linux_disks_report(), "");
    // linux_disk gives a const view; the test plants the error directly instead of making a real
    // flush fail.
    const_cast<LinuxDisk&>(linux_disk(0)).flush_error = EIO;
    EXPECT_EQ(extended(0x43, 0, 1), 0xCC);
    EXPECT_EQ(extended(0x44, 0, 1), 0x10) << "a verify fails as a read";
    Registers r{};
    r.ax = 0x0800;
    r.dx = 0x0080;
    EXPECT_EQ(call(r), 0) << "its geometry is still known";
}

TEST_F(DiskBios, RequestLogGivesTheErrnoBesideTheStatus)
{
    std::string log = dir / "requests.log";
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(image);
    // The file size limit refuses writes from sector 10000 on (EFBIG), as a
    // full or failing medium would.
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process; when it is ignored, the write returns EFBIG instead.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Sector 9999 ends exactly at this limit and sector 10000 starts on it. The hard limit stays
    // as it was, so the soft one can be raised again without privilege.
    small.rlim_cur = 10000 * 512;
    setrlimit(RLIMIT_FSIZE, &small);
    uint8_t written = extended(0x43, 9999, 1);
    uint8_t refused = extended(0x43, 10000, 1);
    // The limit is lifted before any expectation runs, so it covers just the two writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(refused, 0xCC);
    EXPECT_EQ(extended(0x43, image_sectors, 1), 0x04) << "refused before any system call";
    // A flush that failed decides every later status: its errno is the one.
    const_cast<LinuxDisk&>(linux_disk(0)).flush_error = EIO;
    // A verify reports the planted EIO as a read error, 10h, although a write would give CCh.
    EXPECT_EQ(chs(0x04, 0, 0, 1, 1), 0x10);
    linux_disks_close();
    std::vector<uint8_t> text = read_file(log);
    // Requests by cylinder are logged by sector number, here 0 for cylinder 0, head 0, sector 1.
    // Refusals made before a system call show errno 0 beside their status.
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "int13 43h drive 80h lba 9999 count 1 status 00h errno 0\n"
              "int13 43h drive 80h lba 10000 count 1 status CCh errno " + std::to_string(EFBIG) + "\n"
              "int13 43h drive 80h lba 20000 count 1 status 04h errno 0\n"
              "int13 04h drive 80h lba 0 count 1 status 10h errno " + std::to_string(EIO) + "\n");
}

}
