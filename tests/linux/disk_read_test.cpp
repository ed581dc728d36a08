// Reading back through 42h and through a span: exactly the sectors asked
// for, into the caller's buffer, aligned or not; the usual statuses.
#include <cstring>

#include "drive/bios_disk.h"
#include "linux/disk_fixture.h"
#include "platform/disk_span.h"

namespace {

// Reads an image with a known pattern through the two paths a caller has, int 13h by way of a
// drive record and a span. The results are compared with the same sectors read straight from the
// file. Both paths must refuse a range that runs past the last sector.
constexpr uint64_t image_sectors = 20000;

struct DiskRead : LinuxDisks {
    std::string image;
    DriveRecord record{};
    void SetUp() override
    {
        LinuxDisks::SetUp();
        std::vector<uint8_t> data(image_sectors * 512);
        // Each sector starts 13 higher than the one before, modulo 256, so data from a
        // neighbouring sector does not match.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i / 512 * 13 + i);
        image = dir / "disk.img";
        write_file(image, data);
        open_disks(image);
        // Needs the disks open, as it fills the record from drive 0.
        probe_drive(record, 0);
    }
};

TEST_F(DiskRead, ExtendedReadBringsExactlyItsSectors)
{
    ASSERT_EQ(record.access_mode, 1);
    struct Case {
        uint64_t lba;
        uint8_t count;
        size_t offset;      // into the transfer buffer: 512 is not page-aligned
    } cases[] = {{0, 64, 0}, {777, 3, 512}, {image_sectors - 1, 1, 0}};
    for (const Case& c : cases) {
        // Zeroed so that a byte written past the requested sectors shows up below.
        std::memset(buffer, 0, transfer_buffer_size);
        EXPECT_EQ(read_sectors(record, c.lba, c.count, buffer + c.offset, uint32_t(transfer_buffer_size - c.offset)),
                  disk_ok)
            << c.lba;
        EXPECT_EQ(std::vector<uint8_t>(buffer + c.offset, buffer + c.offset + c.count * 512),
                  read_sectors(image, c.lba, c.count))
            << c.lba;
        EXPECT_EQ(buffer[c.offset + c.count * 512], 0) << "no more than asked for";
    }
    EXPECT_EQ(read_sectors(record, image_sectors - 1, 2, buffer, transfer_buffer_size), 0x04);
}

TEST_F(DiskRead, SpanReadBringsItsSectorsInOneRequest)
{
    auto* data = static_cast<uint8_t*>(dos_alloc(4u << 20));
    uint64_t before = linux_disk_requests;
    EXPECT_EQ(disk_span_read(0x80, 100, 8192, data), 0);
    EXPECT_EQ(linux_disk_requests, before + 1);
    EXPECT_EQ(std::vector<uint8_t>(data, data + (4u << 20)), read_sectors(image, 100, 8192));
    // 19990 + 11 is 20001, one sector past the end.
    EXPECT_EQ(disk_span_read(0x80, image_sectors - 10, 11, data), 0x04);
    EXPECT_EQ(disk_span_read(0x81, 0, 1, data), 0x01);
    dos_free(data);
}

}
