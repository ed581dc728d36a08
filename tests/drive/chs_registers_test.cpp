// The cylinder, head and sector packed into CX and DH, both ways.
#include <gtest/gtest.h>

#include "platform/bios_blocks.h"

namespace {

struct RegisterCase {
    uint16_t cx, dx;
    Chs chs;
};

class ChsRegisters : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(ChsRegisters, DecodeAndEncodeAgree)
{
    const auto& c = GetParam();
    Registers r{};
    r.cx = c.cx;
    r.dx = c.dx;
    Chs got = chs_of(r);
    EXPECT_EQ(got.cylinder, c.chs.cylinder);
    EXPECT_EQ(got.head, c.chs.head);
    EXPECT_EQ(got.sector, c.chs.sector);

    Registers back{};
    set_lo(back.dx, lo(c.dx));
    set_chs(back, c.chs);
    EXPECT_EQ(back.cx, c.cx);
    EXPECT_EQ(back.dx, c.dx);
}

INSTANTIATE_TEST_SUITE_P(
    Packing, ChsRegisters,
    ::testing::Values(RegisterCase{0x0001, 0x0080, {0, 0, 1}},
                      RegisterCase{0x0038, 0x0F81, {0, 15, 56}},     // LBA 1000 under 16 heads, 63 sectors
                      RegisterCase{0x0041, 0x0080, {256, 0, 1}},     // cylinder bit 8 in CL bit 6
                      RegisterCase{0x05BF, 0x0180, {517, 1, 63}},    // cylinder bit 9 in CL bit 7
                      RegisterCase{0xFFFF, 0xFE87, {1023, 254, 63}}, // every bit of the ten
                      RegisterCase{0x00C0, 0x0080, {768, 0, 0}}));   // the cylinder bits stay out of the sector

TEST(ChsRegisters, EncodingKeepsTenCylinderBitsAndSixSectorBits)
{
    Registers r{};
    set_chs(r, Chs{1024 + 7, 3, 64 + 5});
    Chs got = chs_of(r);
    EXPECT_EQ(got.cylinder, 7);
    EXPECT_EQ(got.head, 3);
    EXPECT_EQ(got.sector, 5);
}

}
