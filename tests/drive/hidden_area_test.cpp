// Capacity the wipe cannot reach: what the IDENTIFY, READ NATIVE MAX and
// DCO IDENTIFY answers say, and what start-up asks the simulated ATA
// positions, read-only, to learn it.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "platform/sim/sim.h"
#include "support/ata_blocks.h"

namespace {

constexpr uint64_t disk_500g = 976773168;       // a 500 GB disk's sectors
constexpr uint64_t disk_40g = 78165360;

TEST(HiddenAreaDecoding, ReportedCapacityComesFromTheWordsTheAddressWidthUses)
{
    struct Case {
        const char* name;
        AtaBlock block;
        uint64_t expected;
    };
    AtaBlock zero_48bit_count = identify_block({disk_40g, true, false, false});
    for (int w = 100; w < 104; ++w) zero_48bit_count[size_t(w)] = 0;
    AtaBlock invalid_features = identify_block({disk_500g, true, true, true});
    invalid_features[83] &= 0x3FFF;             // bits 15-14 not 01b: words 82-84 say nothing
    const Case cases[] = {
        {"28-bit disk: words 60-61", identify_block({disk_40g, false, true, false}), disk_40g},
        {"48-bit disk: words 100-103", identify_block({disk_500g, true, true, false}), disk_500g},
        {"48-bit count of zero: words 60-61", zero_48bit_count, disk_40g},
        {"features not valid: words 60-61", invalid_features, 0x0FFFFFFF},
        {"no block", AtaBlock{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(reported_sectors(c.block.data()), c.expected) << c.name;
}

TEST(HiddenAreaDecoding, OverlayMaximumIsWords3To6Checked)
{
    struct Case {
        const char* name;
        AtaBlock block;
        uint64_t expected;
    };
    AtaBlock broken = overlay_block(disk_500g + 999);
    broken[3] ^= 0x0100;                        // one bit flipped after the checksum was made
    AtaBlock unsigned_block = overlay_block(disk_500g + 999);
    unsigned_block[255] = 0;                    // no integrity word: nothing to check
    AtaBlock too_wide = overlay_block(0);
    too_wide[6] = 0x0001;                       // bit 48
    too_wide[255] = 0;
    const Case cases[] = {
        {"signed block", overlay_block(disk_500g + 999), disk_500g + 1000},
        {"a 48-bit maximum", overlay_block((uint64_t(1) << 48) - 1), uint64_t(1) << 48},
        {"checksum does not hold", broken, 0},
        {"no integrity word", unsigned_block, disk_500g + 1000},
        {"beyond 48 bits", too_wide, 0},
        {"zero maximum", overlay_block(0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(overlay_sectors(c.block.data()), c.expected) << c.name;
}

TEST(HiddenAreaDecoding, NativeMaximumFromTheLbaRegisters)
{
    // 28-bit: LBA 27-24 in the device register's low nibble, its high nibble ignored.
    EXPECT_EQ(native_sectors({0x6F, 0xB5, 0x8A, 0xFF, 0xFF, 0xFF}, 0xE4, false), 0x48AB56Fu + 1);
    // EXT: six bytes, low first; the device register plays no part.
    EXPECT_EQ(native_sectors({0x2F, 0x60, 0x38, 0x3A, 0x00, 0x00}, 0xEF, true), disk_500g);
    EXPECT_EQ(native_sectors({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, true), uint64_t(1) << 48);
}

TEST(HiddenAreaDecoding, SectorsAndKindFromTheThreeMaxima)
{
    struct Case {
        const char* name;
        HiddenArea h;
        uint64_t hpa, dco, total;
        const char* kind;
    };
    const Case cases[] = {
        {"nothing asked", {}, 0, 0, 0, ""},
        {"native as reported", {1000, 1000, 0, 0, 0}, 0, 0, 0, ""},
        {"host protected area", {1000, 1976, 0, 0, 0}, 976, 0, 976, "HPA"},
        {"native below reported", {1000, 900, 0, 0, 0}, 0, 0, 0, ""},
        {"overlay, no HPA command", {1000, 0, 1500, 0, 0}, 0, 500, 500, "DCO"},
        {"overlay beyond an HPA", {1000, 1200, 1500, 0, 0}, 200, 300, 500, "HPA, DCO"},
        {"overlay below native", {1000, 1200, 1100, 0, 0}, 200, 0, 200, "HPA"},
        {"other namespaces", {0, 0, 0, 4096, 0}, 0, 0, 4096, "NVMe: other namespaces"},
        {"unallocated", {0, 0, 0, 0, 8192}, 0, 0, 8192, "NVMe: unallocated"},
        {"both on NVMe", {0, 0, 0, 4096, 8192}, 0, 0, 12288, "NVMe: other namespaces, unallocated"},
        {"counts that do not fit", {0, 0, 0, UINT64_MAX, 5}, 0, 0, UINT64_MAX, "NVMe: other namespaces, unallocated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hpa_sectors(c.h), c.hpa);
        EXPECT_EQ(dco_sectors(c.h), c.dco);
        EXPECT_EQ(hidden_sectors(c.h), c.total);
        EXPECT_EQ(hidden_kind(c.h), c.kind);
    }
}

struct PositionCase {
    const char* name;
    IdentifyCapacity identify;
    bool native_answers;
    uint64_t native_max;                // the LBA the command answers
    bool overlay_answers;
    uint64_t overlay_max;
    uint64_t hidden;
    const char* kind;
    std::vector<uint8_t> commands;      // written to the command register, in order
};

const PositionCase position_cases[] = {
    {"takes neither command", {disk_500g, true, false, false}, true, disk_500g + 975, true, disk_500g + 975, 0, "", {}},
    {"HPA on a 48-bit disk", {disk_500g, true, true, false}, true, disk_500g + 975, false, 0, 976, "HPA", {0x27}},
    {"HPA on a 28-bit disk", {disk_40g, false, true, false}, true, disk_40g + 975, false, 0, 976, "HPA", {0xF8}},
    {"no HPA set", {disk_500g, true, true, false}, true, disk_500g - 1, false, 0, 0, "", {0x27}},
    {"native max refused", {disk_500g, true, true, false}, false, 0, false, 0, 0, "", {0x27}},
    {"overlay", {disk_500g, true, true, true}, true, disk_500g - 1, true, disk_500g + 4999, 5000, "DCO", {0x27, 0xB1}},
    {"HPA under an overlay", {disk_500g, true, true, true}, true, disk_500g + 975, true, disk_500g + 4999, 5000,
     "HPA, DCO", {0x27, 0xB1}},
    {"overlay refused", {disk_500g, true, false, true}, false, 0, false, 0, 0, "", {0xB1}},
};

struct HiddenAreaPositions : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        for (auto& m : ata_position_map) m = -1;
        for (HiddenArea& h : hidden_areas) h = HiddenArea{};
    }

    // Disk 80h at the primary master, as `c` describes it.
    static void primary_master(const PositionCase& c)
    {
        sim_add_disk(c.identify.sectors).keep_data = false;
        sim.cmos_drive_types = 0xF0;
        SimMachine::AtaPosition& at = sim.ata[0];
        at.answer = SimMachine::AtaPosition::ready;
        fill_identify(at.block.data(), c.identify);
        at.native_answers = c.native_answers;
        at.native_max = c.native_max;
        at.overlay_answers = c.overlay_answers;
        fill_overlay(at.overlay.data(), c.overlay_max);
    }

    // What start-up does: identify, then ask for the hidden area.
    static void start_up()
    {
        identify_all_drives();
        sim.port_writes.clear();
        sim.delayed_ms = 0;
        find_hidden_areas(int(sim.disks.size()));
    }

    static std::vector<uint8_t> commands()
    {
        std::vector<uint8_t> sent;
        for (auto [port, value] : sim.port_writes)
            if (port == 0x1F7 || port == 0x177) sent.push_back(value);
        return sent;
    }
};

TEST_F(HiddenAreaPositions, EachDiskIsAskedWhatItsIdentifySaysItTakes)
{
    for (const PositionCase& c : position_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        primary_master(c);
        start_up();
        const HiddenArea& h = hidden_area_for(0);
        EXPECT_EQ(h.reported, c.identify.sectors);
        EXPECT_EQ(hidden_sectors(h), c.hidden);
        EXPECT_EQ(hidden_kind(h), c.kind);
        EXPECT_EQ(commands(), c.commands);
    }
}

TEST_F(HiddenAreaPositions, OnlyReadCommandsAndTheirRegistersAreWritten)
{
    primary_master(position_cases[6]);
    start_up();
    // Device register with the LBA bit, the command, then HOB for the high
    // bytes and back; the overlay's IDENTIFY feature before its command.
    std::vector<std::pair<uint16_t, uint8_t>> expected = {
        {0x1F6, 0xE0}, {0x1F7, 0x27}, {0x3F6, 0x80}, {0x3F6, 0x00},
        {0x1F6, 0xA0}, {0x1F1, 0xC2}, {0x1F7, 0xB1}};
    EXPECT_EQ(sim.port_writes, expected);
    EXPECT_EQ(sim.delayed_ms, 0) << "a disk that answers at once is not waited for";
}

TEST_F(HiddenAreaPositions, The28BitCommandSeesAtMostItsWidth)
{
    // A disk beyond 2^28 sectors that only takes 28-bit commands answers
    // 0FFFFFFFh; its native count is then no more than that.
    PositionCase c = position_cases[2];
    c.identify.sectors = 0x0FFFF000;
    c.native_max = uint64_t(1) << 30;
    primary_master(c);
    start_up();
    EXPECT_EQ(hidden_area_for(0).native, 0x10000000u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(0)), 0x1000u);
}

TEST_F(HiddenAreaPositions, PositionsWithoutAnIdentifiedDiskAreNotAsked)
{
    // 80h is set up by the BIOS but silent; the secondary master answers
    // IDENTIFY and is 81h; the secondary slave answers but is no BIOS disk.
    sim_add_disk(disk_500g).keep_data = false;
    sim_add_disk(disk_500g).keep_data = false;
    sim.cmos_drive_types = 0xF0;
    for (size_t p : {size_t(2), size_t(3)}) {
        sim.ata[p].answer = SimMachine::AtaPosition::ready;
        sim.ata[p].block = identify_block({disk_500g, true, true, false});
        sim.ata[p].native_answers = true;
        sim.ata[p].native_max = disk_500g + 99;
    }
    sim.cmos_drive_types = 0xF0;
    identify_all_drives();
    ASSERT_EQ(ata_position_map[2], 1);
    ata_position_map[3] = -1;
    sim.port_writes.clear();
    find_hidden_areas(2);
    EXPECT_EQ(hidden_area_for(0).reported, 0u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(1)), 100u);
    EXPECT_EQ(commands(), std::vector<uint8_t>{0x27});
}

TEST_F(HiddenAreaPositions, NvmeCapacityOutsideTheDiskComesFromTheMachine)
{
    sim_add_disk(disk_500g).keep_data = false;
    SimDisk& nvme = sim_add_disk(2000000);
    nvme.keep_data = false;
    nvme.other_namespaces = 1000000;
    nvme.unallocated = 24;
    start_up();
    EXPECT_EQ(hidden_sectors(hidden_area_for(0)), 0u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(1)), 1000024u);
    EXPECT_EQ(hidden_kind(hidden_area_for(1)), "NVMe: other namespaces, unallocated");
    // Asked for the disks there are, and no index beyond them answers.
    EXPECT_EQ(hidden_sectors(hidden_area_for(2)), 0u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(-1)), 0u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(8)), 0u);
}

}
