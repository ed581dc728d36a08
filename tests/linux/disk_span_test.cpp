// Spans over an image file: one request each, exactly their sectors, the
// statuses of int 13h, the flush at the disk's last sector; a write in the
// background counted at its start and logged at its wait.
#include <cerrno>

#include "linux/disk_fixture.h"
#include "platform/disk_span.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"

namespace {

constexpr uint64_t image_sectors = 20000;

struct DiskSpan : LinuxDisks {
    std::string image, log;
    uint8_t* data = nullptr;
    void SetUp() override
    {
        LinuxDisks::SetUp();
        image = make_image(dir, "disk.img", image_sectors * 512, 0xE5);
        log = dir / "requests.log";
        data = static_cast<uint8_t*>(dos_alloc(4u << 20));
        for (size_t i = 0; i < (4u << 20); ++i) data[i] = uint8_t(i / 512 * 7 + i);
    }
    void TearDown() override
    {
        LinuxDisks::TearDown();
        dos_free(data);
    }
    LinuxDisk& disk() { return const_cast<LinuxDisk&>(linux_disk(0)); }
};

TEST_F(DiskSpan, WritesAndVerifiesExactlyItsSectorsInOneRequest)
{
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(image);
    EXPECT_EQ(disk_span_limit(0x80, 512), 8192u);
    EXPECT_EQ(disk_span_limit(0x80, 2048), 0u) << "another sector size";
    EXPECT_EQ(disk_span_limit(0x81, 512), 0u) << "no such disk";

    const std::vector<uint8_t> written(data, data + (4u << 20));
    uint64_t before = linux_disk_requests;
    EXPECT_EQ(disk_span_write(0x80, 100, 8192, data), 0);
    EXPECT_EQ(linux_disk_requests, before + 1) << "the stop check after it answers at once";
    EXPECT_TRUE(disk().written) << "not the last sector: no flush yet";
    EXPECT_EQ(disk_span_verify(0x80, 100, 8192, data), 0);
    EXPECT_EQ(linux_disk_requests, before + 2);
    linux_disks_close();

    EXPECT_EQ(read_sectors(image, 100, 8192), written);
    for (uint64_t lba : {uint64_t(99), uint64_t(8292)})
        EXPECT_EQ(read_sectors(image, lba, 1), std::vector<uint8_t>(512, 0xE5)) << lba;
    std::vector<uint8_t> text = read_file(log);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "span 43h drive 80h lba 100 count 8192 status 00h errno 0\n"
              "span 44h drive 80h lba 100 count 8192 status 00h errno 0\n");
}

TEST_F(DiskSpan, RefusalsAndTheFlushAtTheLastSector)
{
    open_disks(image);
    struct Case {
        uint8_t drive;
        uint64_t lba;
        uint32_t count;
        uint8_t status;
    };
    for (Case c : {Case{0x80, image_sectors - 10, 11, 0x04}, Case{0x80, image_sectors, 1, 0x04},
                   Case{0x80, 0, 0, 0x01}, Case{0x80, 0, 8193, 0x01}, Case{0x82, 0, 1, 0x01}}) {
        SCOPED_TRACE(testing::Message() << c.lba << "+" << c.count);
        EXPECT_EQ(disk_span_write(c.drive, c.lba, c.count, data), c.status);
        EXPECT_EQ(disk_span_verify(c.drive, c.lba, c.count, data), c.status);
    }
    // Reaching the last sector makes the span durable before it is done.
    EXPECT_EQ(disk_span_write(0x80, image_sectors - 64, 64, data), 0);
    EXPECT_FALSE(disk().written);
    // After a failed flush nothing more is taken, as with int 13h.
    disk().flush_error = EIO;
    EXPECT_EQ(disk_span_write(0x80, 0, 64, data), 0xCC);
    EXPECT_EQ(disk_span_verify(0x80, 0, 64, data), 0x10);
}

// A span in flight is counted when it starts (the keyboard's poll sees
// it), marks the disk written, and is logged with its outcome at the wait;
// a second one is refused meanwhile; a refused start leaves nothing in flight.
TEST_F(DiskSpan, WriteInTheBackground)
{
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(image);
    const std::vector<uint8_t> written(data, data + (4u << 20));
    uint64_t before = linux_disk_requests;
    ASSERT_EQ(disk_span_write_start(0x80, 0, 8192, data), 0);
    EXPECT_EQ(linux_disk_requests, before + 1);
    EXPECT_TRUE(disk().written);
    EXPECT_EQ(disk_span_write_start(0x80, 8192, 64, data), 0x01) << "one in flight at most";
    EXPECT_EQ(disk_span_wait(), 0);
    EXPECT_EQ(disk_span_wait(), 0x01) << "nothing in flight";
    EXPECT_EQ(disk_span_write_start(0x80, image_sectors, 1, data), 0x04);
    EXPECT_EQ(disk_span_wait(), 0x01) << "a refused start leaves nothing in flight";
    // Reaching the last sector, the flush is the span's and so is its outcome.
    ASSERT_EQ(disk_span_write_start(0x80, image_sectors - 64, 64, data), 0);
    EXPECT_EQ(disk_span_wait(), 0);
    EXPECT_FALSE(disk().written);
    EXPECT_EQ(linux_disk_requests, before + 4);
    linux_disks_close();

    EXPECT_EQ(read_sectors(image, 0, 8192), written);
    std::vector<uint8_t> text = read_file(log);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "span 43h drive 80h lba 8192 count 64 status 01h errno 0\n"
              "span 43h drive 80h lba 0 count 8192 status 00h errno 0\n"
              "span 43h drive 80h lba 20000 count 1 status 04h errno 0\n"
              "span 43h drive 80h lba 19936 count 64 status 00h errno 0\n");
}

}
