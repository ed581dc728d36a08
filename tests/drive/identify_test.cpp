// Matching ATA positions to BIOS drives, and the SCSI inquiry through ASPI.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/identify.h"
#include "platform/sim/sim.h"

namespace {

using Answer = SimMachine::AtaPosition::Answer;
constexpr Answer S = SimMachine::AtaPosition::silent;
constexpr Answer R = SimMachine::AtaPosition::ready;
constexpr Answer N = SimMachine::AtaPosition::no_data;

// Each position's block says which position it came from.
uint16_t mark(int position) { return uint16_t(0x1111 * (position + 1)); }

struct Identify : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        std::memset(ata_identify_table, 0, sizeof ata_identify_table);
        for (auto& m : ata_position_map) m = -1;
        aspi_entry = FarPtr{0, 0};
        std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
        std::memset(aspi_request, 0, sizeof aspi_request);
    }

    void positions(std::array<Answer, 4> answers)
    {
        for (int p = 0; p < 4; ++p) {
            sim.ata[size_t(p)].answer = answers[size_t(p)];
            sim.ata[size_t(p)].block.fill(mark(p));
        }
    }

    SimMachine::AspiTarget& scsi_disk(size_t adapter, int target, uint8_t int13_drive, char tag)
    {
        sim.aspi_present = true;
        if (sim.aspi_adapters.size() <= adapter) sim.aspi_adapters.resize(adapter + 1);
        auto& t = sim.aspi_adapters[adapter][target];
        t.int13_drive = int13_drive;
        for (size_t i = 0; i < 48; ++i) t.inquiry[i] = uint8_t(tag + i);
        return t;
    }

    static bool slot_empty(int d)
    {
        for (uint8_t b : aspi_inquiry[d])
            if (b) return false;
        return true;
    }
};

struct MatchCase {
    const char* name;
    uint8_t cmos;
    std::array<Answer, 4> answers;
    std::array<int16_t, 4> map;
    // For BIOS disk indexes 0 to 3: the position whose block it gets, or -1 for zero.
    std::array<int, 4> block_of;
};

const MatchCase match_cases[] = {
    {"NoCmosDiskIgnoresPrimaryMaster", 0x00, {R, S, S, S}, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
    {"SecondaryMasterFollowsPrimary", 0xF0, {R, S, R, S}, {0, -1, 1, -1}, {0, 2, -1, -1}},
    {"SilentCmosDiskKeepsItsPlace", 0xFF, {R, S, R, S}, {0, 1, 2, -1}, {0, -1, 2, -1}},
    {"ReadyWithoutDataDoesNotAnswer", 0x00, {S, S, N, R}, {-1, -1, -1, 0}, {3, -1, -1, -1}},
    {"NoDataCmosDiskKeepsItsPlace", 0x0F, {S, N, R, R}, {-1, 0, 1, 2}, {-1, 2, 3, -1}},
    {"AllFourAnswer", 0xFF, {R, R, R, R}, {0, 1, 2, 3}, {0, 1, 2, 3}},
};

TEST_F(Identify, PositionsAreMatchedInBiosOrder)
{
    for (const MatchCase& c : match_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sim.cmos_drive_types = c.cmos;
        positions(c.answers);
        identify_all_drives();
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(ata_position_map[p], c.map[size_t(p)]) << "position " << p;
            // Only accepted positions have their data read.
            uint16_t expected = c.map[size_t(p)] >= 0 && c.answers[size_t(p)] == R ? mark(p) : 0;
            EXPECT_EQ(ata_identify_table[p][0], expected) << "position " << p;
            EXPECT_EQ(ata_identify_table[p][255], expected) << "position " << p;
        }
        for (int d = 0; d < 4; ++d) {
            int from = c.block_of[size_t(d)];
            EXPECT_EQ(identify_block_for(d)[27], from < 0 ? 0 : mark(from)) << "disk " << d;
        }
    }
}

TEST_F(Identify, IdentifyIsSentAfterSelectingEachPosition)
{
    sim.cmos_drive_types = 0xFF;
    positions({R, R, R, R});
    identify_all_drives();
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x70, 0x12}, {0x1F6, 0xA0}, {0x1F7, 0xEC}, {0x1F6, 0xB0}, {0x1F7, 0xEC},
        {0x176, 0xA0}, {0x177, 0xEC}, {0x176, 0xB0}, {0x177, 0xEC}};
    EXPECT_EQ(sim.port_writes, expected);
}

TEST_F(Identify, StatusWaitIsBounded)
{
    // A silent position: 41 reads with 1 ms between them, twice.
    positions({S, S, S, S});
    ata_wait_ready(0x1F0);
    EXPECT_EQ(sim.delayed_ms, 40);
    sim.delayed_ms = 0;
    identify_all_drives();
    EXPECT_EQ(sim.delayed_ms, 4 * 80);
}

TEST_F(Identify, BlockForAnUnmatchedDiskIsZero)
{
    sim.cmos_drive_types = 0xF0;
    positions({R, N, S, S});
    identify_all_drives();
    DriveRecord r{};
    std::memset(r.identify, 0xAB, sizeof r.identify);
    r.bios_drive = 0x81;
    attach_identify(r);
    for (uint16_t w : r.identify) ASSERT_EQ(w, 0);
    r.bios_drive = 0x80;
    attach_identify(r);
    EXPECT_EQ(r.identify[10], mark(0));
    // Positions mapped to no disk never lend their block.
    EXPECT_EQ(identify_block_for(-1)[0], 0);
}

TEST_F(Identify, NoAspiManager)
{
    identify_all_drives();
    EXPECT_EQ(aspi_entry.segment, 0);
    EXPECT_EQ(aspi_entry.offset, 0);
    for (int d = 0; d < 8; ++d) EXPECT_TRUE(slot_empty(d)) << d;
}

TEST_F(Identify, ScsiDiskGetsTheSlotOfItsBiosDrive)
{
    scsi_disk(0, 0, 0x80, 'a').device_type = 5;     // a CD-ROM
    scsi_disk(0, 2, 0x80, 'b').drive_flags = 0;     // not reached through int 13h
    scsi_disk(0, 3, 0x88, 'c');                     // beyond the eight BIOS disks
    scsi_disk(0, 5, 0x81, 'd');
    scsi_disk(1, 15, 0x83, 'e');                    // the last target of the second adapter
    identify_all_drives();
    EXPECT_EQ(aspi_entry.segment, 0xC800);
    for (int d : {0, 2, 4, 5, 6, 7}) EXPECT_TRUE(slot_empty(d)) << d;
    for (size_t i = 0; i < 48; ++i) {
        ASSERT_EQ(aspi_inquiry[1][i], uint8_t('d' + i)) << i;
        ASSERT_EQ(aspi_inquiry[3][i], uint8_t('e' + i)) << i;
    }
    // The last request was the INQUIRY, as the manager was handed it.
    EXPECT_EQ(aspi_request[0], 2);
    EXPECT_EQ(aspi_request[2], 1);
    EXPECT_EQ(aspi_request[8], 15);
    EXPECT_EQ(aspi_request[10], 48);
    EXPECT_EQ(aspi_request[23], 6);
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x30, 0};
    EXPECT_EQ(std::memcmp(aspi_request + 64, cdb, 6), 0);
}

TEST_F(Identify, InquiryIsAwaitedUntilComplete)
{
    scsi_disk(0, 1, 0x80, 'a');
    sim.aspi_pending_polls = 7;
    identify_all_drives();
    // 320 ms for the four silent ATA positions, then one poll a millisecond.
    EXPECT_EQ(sim.delayed_ms, 320 + 7);
    EXPECT_EQ(aspi_inquiry[0][8], uint8_t('a' + 8));
}

TEST_F(Identify, InquiryThatNeverCompletesEndsTheScan)
{
    positions({S, S, S, S});
    scsi_disk(0, 1, 0x80, 'a');
    scsi_disk(0, 2, 0x81, 'b');
    sim.aspi_pending_polls = -1;
    identify_all_drives();
    // The ATA positions cost 320 ms; the one inquiry given up on, a second.
    EXPECT_EQ(sim.delayed_ms, 320 + 1000);
    EXPECT_TRUE(slot_empty(0));
    EXPECT_TRUE(slot_empty(1));
}

}
