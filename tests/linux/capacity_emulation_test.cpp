// What the disks answered the capacity questions reaches the program through
// the emulated ATA channels and the outside-capacity query, each disk's to
// its own BIOS number; what a disk did not answer is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "platform/linux/identity/identify.h"
#include "platform/outside_capacity.h"
#include "platform/ports.h"
#include "support/ata_blocks.h"

namespace {

constexpr uint64_t disk_500g = 976773168;

DiskIdentity ata_disk(const IdentifyCapacity& c)
{
    DiskIdentity d{};
    d.ata = true;
    fill_identify(d.identify, c);
    return d;
}

// Registers of an answered READ NATIVE MAX (EXT) whose highest LBA is max_lba.
AtaRegisters native_answer(uint64_t max_lba, bool ext)
{
    AtaRegisters r{true, 0x50, 0, 0x40, {}};
    for (int i = 0; i < 6; ++i) r.lba[i] = uint8_t(max_lba >> (8 * i));
    if (!ext) {
        r.device = uint8_t(0x40 | ((max_lba >> 24) & 0x0F));
        r.lba[3] = r.lba[4] = r.lba[5] = 0;
    }
    return r;
}

struct CapacityEmulation : ::testing::Test {
    void SetUp() override
    {
        for (DiskIdentity& d : disk_identity) d = DiskIdentity{};
        disk_identity_count = 0;
    }

    void disks(std::initializer_list<DiskIdentity> list)
    {
        for (const DiskIdentity& d : list) disk_identity[disk_identity_count++] = d;
        identify_all_drives();
        find_hidden_areas(disk_identity_count);
    }
};

TEST_F(CapacityEmulation, EachDiskAnswersWithWhatItSaid)
{
    DiskIdentity hpa48 = ata_disk({disk_500g, true, true, false});
    hpa48.capacity.native = native_answer(0x0FFFFFFF, false);
    hpa48.capacity.native_ext = native_answer(disk_500g + 975, true);

    DiskIdentity hpa28 = ata_disk({78165360, false, true, false});
    hpa28.capacity.native = native_answer(78165360 + 99, false);

    DiskIdentity refused = ata_disk({disk_500g, true, true, true});
    refused.capacity.native_ext = AtaRegisters{true, 0x51, 0x04, 0x40, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

    DiskIdentity overlay = ata_disk({disk_500g, true, true, true});
    overlay.capacity.native_ext = native_answer(disk_500g - 1, true);
    overlay.capacity.overlay = true;
    fill_overlay(overlay.capacity.overlay_words, disk_500g + 4999);

    disks({hpa48, hpa28, refused, overlay});
    struct Expected {
        uint64_t native, overlay, hidden;
        const char* kind;
    };
    const Expected expected[] = {
        {disk_500g + 976, 0, 976, "HPA"},
        {78165360 + 100, 0, 100, "HPA"},
        {0, 0, 0, ""},          // an answer with ERR set, and no overlay answer at all
        {disk_500g, disk_500g + 5000, 5000, "DCO"},
    };
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        const HiddenArea& h = hidden_area_for(d);
        EXPECT_EQ(h.native, expected[d].native);
        EXPECT_EQ(h.overlay, expected[d].overlay);
        EXPECT_EQ(hidden_sectors(h), expected[d].hidden);
        EXPECT_EQ(hidden_kind(h), expected[d].kind);
    }
}

TEST_F(CapacityEmulation, ChannelsCarryOutNoOtherCommand)
{
    DiskIdentity d = ata_disk({disk_500g, true, true, true});
    d.capacity.native_ext = native_answer(disk_500g + 975, true);
    disks({d});
    // SET MAX ADDRESS EXT, and DEVICE CONFIGURATION SET, RESTORE and FREEZE
    // LOCK: refused with ABRT, and the program's view is unchanged.
    const std::pair<uint8_t, uint8_t> writes[] = {{0x00, 0x37}, {0xC3, 0xB1}, {0xC0, 0xB1}, {0xC1, 0xB1}, {0x00, 0xF9}};
    for (auto [feature, command] : writes) {
        port_out8(0x1F6, 0xE0);
        port_out8(0x1F1, feature);
        port_out8(0x1F7, command);
        EXPECT_EQ(port_in8(0x1F7), 0x51) << int(command);
        EXPECT_EQ(port_in8(0x1F1), 0x04) << int(command);
        EXPECT_EQ(port_in16(0x1F0), 0xFFFF) << "no data";
    }
    find_hidden_areas(1);
    EXPECT_EQ(hidden_sectors(hidden_area_for(0)), 976u);
}

TEST_F(CapacityEmulation, NvmeCapacityOutsideComesByBiosDrive)
{
    // An NVMe disk sits on an ATA position with its model only: no
    // capacity words, so no task-file command is sent to it.
    DiskIdentity nvme{};
    nvme.ata = true;
    nvme.identify[27] = 0x5341;
    nvme.capacity.other_namespaces = 2048;
    nvme.capacity.unallocated = 4096;
    DiskIdentity beyond_positions{};
    beyond_positions.capacity.unallocated = 8;
    disks({DiskIdentity{}, nvme, DiskIdentity{}, DiskIdentity{}, DiskIdentity{}, beyond_positions});
    EXPECT_EQ(outside_capacity(0x81).other_namespaces, 2048u);
    EXPECT_EQ(hidden_sectors(hidden_area_for(1)), 6144u);
    EXPECT_EQ(hidden_area_for(1).reported, 0u);
    EXPECT_EQ(hidden_kind(hidden_area_for(5)), "NVMe: unallocated");
    EXPECT_EQ(hidden_sectors(hidden_area_for(0)), 0u);
    EXPECT_EQ(outside_capacity(0x86).unallocated, 0u) << "no such disk";
    EXPECT_EQ(outside_capacity(0x00).unallocated, 0u);
}

}
