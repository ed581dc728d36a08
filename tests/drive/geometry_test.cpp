// Drive record, probe and geometry over the simulated BIOS.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/min_max.h"
#include "drive/drive_record.h"
#include "drive/transfer_buffer.h"
#include "platform/le.h"
#include "platform/sim/sim.h"

namespace {

// Checks the arithmetic under the drive code and what probe_drive leaves in a DriveRecord. The
// probe asks for the 08h geometry first and may stop there; otherwise it goes on to the extended
// query, whose outcome sets access_mode: 1 for extended, 0 for CHS, -1 for a failed query. Total,
// cylinders and sector factor follow from these answers. Probe tests set the simulated disk's
// fields before probe_drive, as the record is filled from them.
uint8_t buffer[transfer_buffer_size];

struct DriveFixture : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        transfer_buffer = buffer;
        far_register(segment_transfer, buffer, sizeof buffer);
    }
};

struct ChsCase {
    uint64_t lba;
    int16_t heads, sectors;
    Chs expected;
};

class LbaToChs : public ::testing::TestWithParam<ChsCase> {};

TEST_P(LbaToChs, GivesCylinderHeadSector)
{
    const auto& c = GetParam();
    Chs got = lba_to_chs(c.lba, c.heads, c.sectors);
    EXPECT_EQ(got.cylinder, c.expected.cylinder);
    EXPECT_EQ(got.head, c.expected.head);
    EXPECT_EQ(got.sector, c.expected.sector);
}

// 1000 / 63 is track 15, remainder 55, giving head 15 and sector 56. 16450559 is the last sector
// of 1024 * 255 * 63. The two largest cases give cylinders far above 1023, so the result is not
// cut to the ten bits a CHS register pair holds.
INSTANTIATE_TEST_SUITE_P(Worked, LbaToChs,
                         ::testing::Values(ChsCase{0, 16, 63, {0, 0, 1}}, ChsCase{62, 16, 63, {0, 0, 63}},
                                           ChsCase{63, 16, 63, {0, 1, 1}}, ChsCase{1000, 16, 63, {0, 15, 56}},
                                           ChsCase{1008, 16, 63, {1, 0, 1}},
                                           ChsCase{16450559, 255, 63, {1023, 254, 63}},
                                           ChsCase{4294967295u, 255, 63, {267349, 89, 4}},
                                           ChsCase{uint64_t(1) << 40, 255, 63, {68441433, 105, 17}},
                                           // no geometry: no address rather than a division by zero
                                           ChsCase{1000, 0, 63, {0, 0, 0}}, ChsCase{1000, 16, 0, {0, 0, 0}}));

TEST(Dap, CountIsCappedAt64)
{
    DriveRecord r{};
    dap_set_count(r, 200);
    EXPECT_EQ(r.dap[dap_count], 64);
    dap_set_count(r, 63);
    EXPECT_EQ(r.dap[dap_count], 63);
}

TEST(Dap, LbaKeepsAll64Bits)
{
    DriveRecord r{};
    dap_set_lba(r, 0x123456789ABull);
    EXPECT_EQ(get64(r.dap + dap_lba), 0x123456789ABull);
}

TEST(MinMax, CompareUnsigned)
{
    EXPECT_EQ(min_u32(8, 12), 8u);
    EXPECT_EQ(max_u32(64, 10), 64u);
    // As a signed value 0xFFFFFFFF would be -1 and win the minimum.
    EXPECT_EQ(min_u32(0xFFFFFFFFu, 1), 1u);
}

TEST_F(DriveFixture, NoExtensionsFallsBackToChs)
{
    SimDisk& d = sim_add_disk(1024 * 16 * 63);
    d.edd = false;
    d.bios_heads = 16;
    d.bios_sectors = 63;
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.bios_drive, 0x80);
    EXPECT_EQ(r.access_mode, 0);
    EXPECT_EQ(r.sector_factor, 1);
    EXPECT_EQ(r.cylinders, 1024);
    EXPECT_EQ(get32(r.edd_params + edd_heads), 16u);
    EXPECT_EQ(get32(r.edd_params + edd_sectors), 63u);
    EXPECT_EQ(record_total_sectors(r), 1024u * 16 * 63);
}

TEST_F(DriveFixture, ZeroTotalFallsBackToChs)
{
    SimDisk& d = sim_add_disk(10000000);
    d.edd_zero_total = true;
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.access_mode, 0);
    // The total is the 08h geometry multiplied out, 16450560, and not the 10000000 sectors the
    // disk was given.
    EXPECT_EQ(record_total_sectors(r), 1024u * 255 * 63);
}

TEST_F(DriveFixture, ExtendedGeometryCountsWholeCylinders)
{
    sim_add_disk(10000000);
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.access_mode, 1);
    EXPECT_EQ(r.sector_factor, 1);
    // A cylinder is 255 * 63 = 16065 sectors; 10000000 / 16065 is 622.47, and the partial cylinder
    // is dropped.
    EXPECT_EQ(r.cylinders, 622);
}

TEST_F(DriveFixture, FailedQueryLeavesModeMinusOne)
{
    SimDisk& d = sim_add_disk(10000000);
    d.edd_status = 0x07;
    DriveRecord r{};
    put64(r.edd_params + edd_total, 5);    // left by an earlier probe
    probe_drive(r, 0);
    // The stale total of 5 does not pass for an answer: the mode is neither 1 nor 0.
    EXPECT_EQ(r.access_mode, -1);
}

TEST_F(DriveFixture, OneCylinderStopsBeforeTheExtendedQuery)
{
    SimDisk& d = sim_add_disk(1000);
    // A missing disk's 08h answer also decodes as one cylinder, so the probe ends on that count
    // without asking further.
    d.bios_cylinders = 1;
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.cylinders, 1);
    ASSERT_EQ(sim.log.size(), 1u);
    EXPECT_EQ(hi(sim.log[0].in.ax), 0x08);
}

struct SectorSizeCase {
    uint16_t bytes;
    uint8_t probe_status;
    int16_t factor;
    uint8_t native;
};

class SectorSize : public DriveFixture, public ::testing::WithParamInterface<SectorSizeCase> {};

TEST_P(SectorSize, GivesFactorAndCounting)
{
    const auto& c = GetParam();
    SimDisk& d = sim_add_disk(4194304, c.bytes);
    d.probe_read_status = c.probe_status;
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.sector_factor, c.factor);
    EXPECT_EQ(r.count_in_native_sectors, c.native);
}

// The factor is the sector size over 512, so 2048 gives 4 and 4096 gives 8; 256 would give 0 and
// is raised to 1. Of the probe statuses tried, only BBh on a larger sector switches to counting in
// 512-byte units.
INSTANTIATE_TEST_SUITE_P(Sizes, SectorSize,
                         ::testing::Values(SectorSizeCase{512, 0xBB, 1, 1},   // no probe read for factor 1
                                           SectorSizeCase{2048, 0, 4, 1}, SectorSizeCase{2048, 0xBB, 4, 0},
                                           SectorSizeCase{2048, 0x01, 4, 1}, SectorSizeCase{4096, 0, 8, 1},
                                           SectorSizeCase{256, 0, 1, 1}));   // below 512: never a factor of 0

TEST_F(DriveFixture, NoSectorsPerTrackGivesNoCylinders)
{
    SimDisk& d = sim_add_disk(10000000);
    // Cylinders come from dividing by heads times sectors, so a zero here must yield 0 cylinders
    // without a division, and the mode stays extended.
    d.bios_sectors = 0;
    DriveRecord r{};
    probe_drive(r, 0);
    EXPECT_EQ(r.access_mode, 1);
    EXPECT_EQ(r.cylinders, 0);
}

TEST_F(DriveFixture, TotalBeyond32BitsIsKeptWhole)
{
    SimDisk& d = sim_add_disk((1ull << 32) + 12345);
    d.keep_data = false;
    DriveRecord r{};
    probe_drive(r, 0);
    // A total cut to 32 bits would read 12345.
    EXPECT_EQ(record_total_sectors(r), (1ull << 32) + 12345);
}

}
