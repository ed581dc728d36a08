// The 08h geometry query: the registers it loads and what it decodes.
#include <gtest/gtest.h>

#include "drive/bios_geometry.h"
#include "platform/sim/sim.h"

namespace {

// Calls bios_geometry once per case on a simulated machine with two disks, then checks the decoded
// answer and the registers the call loaded. The cases vary the drive number, the ES:DI pointer and
// the disk count the BIOS claims. A reported_count of -1 leaves the count at the two disks added,
// while 12 comes back as 12.
struct GeometryCase {
    const char* name;
    uint8_t drive;
    FarPtr es_di;
    int reported_count;             // sim.reported_disk_count
    BiosGeometry expected;
};

class BiosGeometryQuery : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(BiosGeometryQuery, LoadsTheRegistersAndDecodesTheAnswer)
{
    const auto& c = GetParam();
    sim_reset();
    sim_add_disk(1000000);
    SimDisk& second = sim_add_disk(20000);
    second.bios_cylinders = 517;     // bit 9 of the cylinder in CL bit 7
    second.bios_heads = 2;
    second.bios_sectors = 17;
    sim.reported_disk_count = c.reported_count;

    BiosGeometry got = bios_geometry(c.drive, c.es_di);
    EXPECT_EQ(got.status, c.expected.status);
    EXPECT_EQ(got.cylinders, c.expected.cylinders);
    EXPECT_EQ(got.heads, c.expected.heads);
    EXPECT_EQ(got.sectors_per_track, c.expected.sectors_per_track);
    EXPECT_EQ(got.drive_count, c.expected.drive_count);

    // Has to stop the test on failure, as log[0] is read next.
    ASSERT_EQ(sim.log.size(), 1u);
    const Registers& in = sim.log[0].in;
    EXPECT_EQ(in.ax, 0x0800);
    EXPECT_EQ(in.dx, c.drive) << "DH stays 0";
    EXPECT_EQ(in.es, c.es_di.segment);
    EXPECT_EQ(in.di, c.es_di.offset);
    // The OR is 0 only if each of these registers is 0, so a stray value in one fails the check.
    EXPECT_EQ(in.bx | in.cx | in.si | in.ds | in.flags, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Drives, BiosGeometryQuery,
    ::testing::Values(GeometryCase{"FirstDiskWithBuffer", 0x80, {0x0000, segment_transfer}, -1, {0, 1024, 255, 63, 2}},
                      GeometryCase{"HighCylinderBitsWithoutBuffer", 0x81, {0, 0}, -1, {0, 517, 2, 17, 2}},
                      // No such disk: the failure's registers decode as one cylinder, one head, no sectors.
                      GeometryCase{"MissingDisk", 0x82, {0x0040, segment_transfer}, -1, {0x01, 1, 1, 0, 2}},
                      GeometryCase{"CountAsTheBiosReportsIt", 0x80, {0, 0}, 12, {0, 1024, 255, 63, 12}}),
    [](const auto& test) { return std::string(test.param.name); });

}
