// One write or verify request per call, with the registers a PC BIOS sees.
#include <gtest/gtest.h>

#include "drive/bios_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/le.h"
#include "platform/sim/sim.h"

namespace {

// Sends writes and verifies through a simulated BIOS and checks the registers, the packet and the
// stored bytes they lead to. A test adds a disk, probes it into a DriveRecord, calls write_sectors
// or verify_sectors and then reads sim.log. The probe has to come first, because the record it
// fills decides between extended and CHS requests and the unit of the count. The tests share this
// buffer behind segment_transfer, and SetUp does not refill it, so a test stores the bytes it
// later looks for.
uint8_t buffer[transfer_buffer_size];

struct BiosDisk : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        transfer_buffer = buffer;
        far_register(segment_transfer, buffer, sizeof buffer);
    }

    // A record probed from a disk set up by the test, with the log cleared.
    DriveRecord probed(int index = 0)
    {
        DriveRecord r{};
        probe_drive(r, index);
        sim.log.clear();
        return r;
    }

    // Refers into sim.log, so read it before the next request is made. A wrong count is only an
    // EXPECT, since ASSERT_EQ cannot be used in a function that returns a value.
    const SimRequest& only_request()
    {
        EXPECT_EQ(sim.log.size(), 1u);
        return sim.log.back();
    }
};

TEST_F(BiosDisk, ExtendedWriteOfAWholeBuffer)
{
    sim_add_disk(100000);
    DriveRecord r = probed();
    for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = uint8_t(i);
    EXPECT_EQ(write_sectors(r, 0, 64, 0), disk_ok);
    const SimRequest& q = only_request();
    EXPECT_EQ(q.in.ax, 0x4300);
    EXPECT_EQ(lo(q.in.dx), 0x80);
    EXPECT_EQ(q.packet[0], 16);
    EXPECT_EQ(q.packet[2], 64);
    EXPECT_EQ(get64(q.packet + 8), 0u);
    EXPECT_EQ(get32(q.packet + 4), uint32_t(segment_transfer) << 16);
    // Last byte of the 64th sector: buffer[32767], which the fill above set to 0xFF.
    EXPECT_EQ(sim_sector(0, 63)[511], uint8_t(63 * 512 + 511));
}

TEST_F(BiosDisk, BlockOffsetAddressesTheBufferIn512ByteUnits)
{
    sim_add_disk(100000);
    DriveRecord r = probed();
    buffer[2560] = 0xA5;
    EXPECT_EQ(write_sectors(r, 7, 1, 5), disk_ok);
    // Block 5 starts at 5 * 512 = 2560, carried in the offset half of the far pointer while the
    // segment stays the same.
    EXPECT_EQ(get32(only_request().packet + 4), uint32_t(segment_transfer) << 16 | 2560);
    EXPECT_EQ(sim_sector(0, 7)[0], 0xA5);
}

TEST_F(BiosDisk, CountAbove64IsCutInThePacket)
{
    sim_add_disk(100000);
    DriveRecord r = probed();
    write_sectors(r, 0, 200, 0);
    EXPECT_EQ(only_request().packet[2], 64);
}

TEST_F(BiosDisk, CountsIn512ByteUnitsWhenTheBiosDoes)
{
    SimDisk& d = sim_add_disk(100000, 2048);
    // BBh on the probe's read turns native counting off, so 16 sectors of 2048 bytes go out as 16
    // * 4 = 64 units.
    d.probe_read_status = 0xBB;
    DriveRecord r = probed();
    ASSERT_EQ(r.count_in_native_sectors, 0);
    EXPECT_EQ(write_sectors(r, 0, 16, 0), disk_ok);
    EXPECT_EQ(only_request().packet[2], 64);
}

TEST_F(BiosDisk, NativeCountsAre2048ByteSectors)
{
    sim_add_disk(100000, 2048);
    DriveRecord r = probed();
    buffer[2048] = 0x5A;
    EXPECT_EQ(write_sectors(r, 10, 16, 0), disk_ok);
    EXPECT_EQ(only_request().packet[2], 16);
    EXPECT_EQ(sim_sector(0, 11)[0], 0x5A);
}

struct StatusCase {
    bool chs;
    uint8_t answer;
    int16_t result;
};

class StatusOfWrite : public BiosDisk, public ::testing::WithParamInterface<StatusCase> {};

// BBh (undefined error) counts as success for the extended requests only.
TEST_P(StatusOfWrite, IsPassedOrTakenAsSuccess)
{
    const auto& c = GetParam();
    SimDisk& d = sim_add_disk(16 * 63 * 100);
    // Selects the request family: without the extensions the probe leaves the record in CHS mode.
    d.edd = !c.chs;
    d.bios_heads = 16;
    d.bios_sectors = 63;
    d.bios_cylinders = 100;
    d.bad_write[3] = c.answer;
    d.bad_verify[3] = c.answer;
    DriveRecord r = probed();
    EXPECT_EQ(write_sectors(r, 3, 1, 0), c.result);
    EXPECT_EQ(verify_sectors(r, 3, 1), c.result);
}

INSTANTIATE_TEST_SUITE_P(Answers, StatusOfWrite,
                         ::testing::Values(StatusCase{false, 0xBB, disk_ok}, StatusCase{true, 0xBB, 0xBB},
                                           StatusCase{false, 0xCC, 0xCC}, StatusCase{true, 0x10, 0x10}));

TEST_F(BiosDisk, ChsWritePacksTheRegisters)
{
    SimDisk& d = sim_add_disk(16 * 63 * 1024);
    d.edd = false;
    d.bios_heads = 16;
    d.bios_sectors = 63;
    DriveRecord r = probed();
    ASSERT_EQ(r.access_mode, 0);
    EXPECT_EQ(write_sectors(r, 1000, 1, 0), disk_ok);
    const SimRequest& q = only_request();
    EXPECT_EQ(q.in.ax, 0x0301);
    EXPECT_EQ(hi(q.in.cx), 0);
    // 1000 = 15 * 63 + 55, so head 15 of cylinder 0, and sector 56 because sectors count from 1.
    EXPECT_EQ(lo(q.in.cx), 56);
    EXPECT_EQ(hi(q.in.dx), 15);
    EXPECT_EQ(q.in.es, segment_transfer);
    EXPECT_EQ(q.in.bx, 0);
}

TEST_F(BiosDisk, ChsCylinder1023UsesTheHighBitsOfCl)
{
    SimDisk& d = sim_add_disk(16 * 63 * 1024);
    d.edd = false;
    d.bios_heads = 16;
    d.bios_sectors = 63;
    DriveRecord r = probed();
    EXPECT_EQ(write_sectors(r, 1023ull * 16 * 63, 1, 0), disk_ok);
    const SimRequest& q = only_request();
    // 1023 is 3FFh: the low eight bits fill CH and the top two go to bits 7 and 6 of CL, above the
    // sector.
    EXPECT_EQ(hi(q.in.cx), 0xFF);
    EXPECT_EQ(lo(q.in.cx) & 0xC0, 0xC0);
    EXPECT_EQ(lo(q.in.cx) & 0x3F, 1);
}

TEST_F(BiosDisk, ChsRequestWithoutAnAddressIsRefused)
{
    SimDisk& d = sim_add_disk(16 * 63 * 1024);
    d.edd = false;
    DriveRecord r = probed();
    put32(r.edd_params + edd_sectors, 0);
    EXPECT_NE(write_sectors(r, 5, 1, 0), disk_ok);
    put32(r.edd_params + edd_sectors, 63);
    // With 16 heads the LBA below is cylinder 1024, one too many; with 255 heads it would be
    // cylinder 64 and could be addressed.
    put32(r.edd_params + edd_heads, 16);
    // past the 1,024 cylinders a CHS request can name
    EXPECT_NE(write_sectors(r, 1024ull * 16 * 63, 1, 0), disk_ok);
    EXPECT_TRUE(sim.log.empty());
}

TEST_F(BiosDisk, FailedQueryIsStillDrivenExtended)
{
    SimDisk& d = sim_add_disk(100000);
    d.edd_status = 0x07;
    DriveRecord r{};
    // A zero total can send the probe back to CHS, so one is stored beforehand; probed() starts
    // from an empty record and cannot be used here.
    put64(r.edd_params + edd_total, 100000);
    probe_drive(r, 0);
    ASSERT_EQ(r.access_mode, -1);
    sim.log.clear();
    write_sectors(r, 0, 1, 0);
    verify_sectors(r, 0, 1);
    ASSERT_EQ(sim.log.size(), 2u);
    EXPECT_EQ(sim.log[0].in.ax, 0x4300);
    EXPECT_EQ(sim.log[1].in.ax, 0x4400);
}

TEST_F(BiosDisk, VerifyKeepsTheLastWritesBufferAddress)
{
    sim_add_disk(100000);
    DriveRecord r = probed();
    write_sectors(r, 20, 1, 9);
    verify_sectors(r, 20, 1);
    ASSERT_EQ(sim.log.size(), 2u);
    // The packet lives in the record, and verify sets the count but leaves the address of block 9
    // from the write.
    EXPECT_EQ(get32(sim.log[1].packet + 4), uint32_t(segment_transfer) << 16 | 9 * 512);
    EXPECT_EQ(sim.log[1].packet[2], 1);
}

TEST_F(BiosDisk, SectorsBeyond32BitsAreReached)
{
    SimDisk& d = sim_add_disk((1ull << 32) + 100);
    d.keep_data = false;
    DriveRecord r = probed();
    uint64_t last = (1ull << 32) + 99;
    EXPECT_EQ(write_sectors(r, last, 1, 0), disk_ok);
    // Checked before the write past the end, which might add a second entry to the log. Cut to 32
    // bits, the sector would read 99.
    EXPECT_EQ(get64(only_request().packet + 8), last);
    EXPECT_NE(write_sectors(r, last + 1, 1, 0), disk_ok);
}

}
