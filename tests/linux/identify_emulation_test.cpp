// What the disks said reaches the program through the emulated ATA channels,
// CMOS and ASPI manager, each disk to its own BIOS number.
#include <gtest/gtest.h>

#include <cstring>

#include "drive/identify.h"
#include "platform/dos.h"
#include "platform/le.h"
#include "platform/linux/identity/identify.h"
#include "platform/ports.h"

namespace {

// Fills the global disk table with made-up identities and checks what the emulated CMOS, ATA
// positions and ASPI manager then report. A disk's index in the table decides its place: index 0
// is disk 80h, ATA position 0 and SCSI target 0. The tests of the tables call disks() first, then
// identify_all_drives(), and only then read the results. The fake data counts up from a tag, so a
// block given to the wrong disk or shifted by a word compares unequal.
DiskIdentity ata_disk(uint16_t tag)
{
    DiskIdentity d{};
    d.ata = true;
    for (int w = 0; w < 256; ++w) d.identify[w] = uint16_t(tag + w);
    return d;
}

// The type overwrites byte 0 after the fill, because INQUIRY data starts with the device type: 0
// is a disk, 0x05 a CD-ROM.
DiskIdentity scsi_disk(uint8_t tag, uint8_t type = 0)
{
    DiskIdentity d{};
    d.scsi = true;
    for (int i = 0; i < 48; ++i) d.inquiry[i] = uint8_t(tag + i);
    d.inquiry[0] = type;
    return d;
}

struct Emulation : ::testing::Test {
    void SetUp() override
    {
        // These tables are globals that outlive a test; clearing the count alone would leave old
        // identities behind it.
        far_reset();
        for (DiskIdentity& d : disk_identity) d = DiskIdentity{};
        disk_identity_count = 0;
        std::memset(ata_identify_table, 0, sizeof ata_identify_table);
        std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
    }

    // The order of the list gives the disk numbers, so a default DiskIdentity{} holds the place of
    // a disk that answered nothing.
    void disks(std::initializer_list<DiskIdentity> list)
    {
        disk_identity_count = 0;
        for (const DiskIdentity& d : list) disk_identity[disk_identity_count++] = d;
    }

    static bool zero_block(int index)
    {
        const uint16_t* b = identify_block_for(index);
        for (int w = 0; w < 256; ++w)
            if (b[w]) return false;
        return true;
    }

    static bool slot_empty(int d)
    {
        for (uint8_t b : aspi_inquiry[d])
            if (b) return false;
        return true;
    }
};

TEST_F(Emulation, CmosMarksTheFirstTwoDisks)
{
    // The high nibble belongs to the first disk, the low one to the second: one disk gives 0xF0,
    // two give 0xFF, and five change nothing more.
    const std::pair<int, uint8_t> cases[] = {{0, 0x00}, {1, 0xF0}, {2, 0xFF}, {5, 0xFF}};
    for (auto [count, expected] : cases) {
        disk_identity_count = count;
        // Port 0x70 selects the CMOS register that port 0x71 then returns, so the write must come
        // first.
        port_out8(0x70, 0x12);
        EXPECT_EQ(port_in8(0x71), expected) << count << " disks";
    }
}

TEST_F(Emulation, EachOfTheFirstFourDisksGetsItsOwnBlock)
{
    // Disk 81h said nothing; 84h and 85h sit beyond the four positions.
    disks({ata_disk(0x1000), DiskIdentity{}, ata_disk(0x3000), ata_disk(0x4000), ata_disk(0x5000),
           scsi_disk(0x60)});
    identify_all_drives();
    // The silent disk at index 1 keeps its position; closing the gap would shift later disks to
    // other BIOS numbers.
    const int16_t map[4] = {0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(ata_position_map, map, sizeof map), 0);
    for (int d : {0, 2, 3}) EXPECT_EQ(std::memcmp(identify_block_for(d), disk_identity[d].identify, 512), 0) << d;
    EXPECT_TRUE(zero_block(1));
    EXPECT_TRUE(zero_block(4));
    EXPECT_EQ(std::memcmp(aspi_inquiry[5], disk_identity[5].inquiry, 48), 0);
    for (int d : {0, 1, 2, 3, 4, 6, 7}) EXPECT_TRUE(slot_empty(d)) << d;
}

TEST_F(Emulation, OneDiskLeavesTheOtherPositionsSilent)
{
    disks({ata_disk(0x1000)});
    identify_all_drives();
    const int16_t map[4] = {0, -1, -1, -1};
    EXPECT_EQ(std::memcmp(ata_position_map, map, sizeof map), 0);
    EXPECT_EQ(identify_block_for(0)[46], 0x1000 + 46);
    EXPECT_EQ(aspi_entry.segment, 0);   // no disk answered an INQUIRY: no manager
}

TEST_F(Emulation, ScsiDisksAreTheirOwnTargets)
{
    // A CD-ROM is no disk to the program.
    disks({scsi_disk(0x10), DiskIdentity{}, scsi_disk(0x30, 0x05), scsi_disk(0x40)});
    identify_all_drives();
    EXPECT_NE(aspi_entry.segment, 0);
    EXPECT_EQ(std::memcmp(aspi_inquiry[0], disk_identity[0].inquiry, 48), 0);
    EXPECT_EQ(std::memcmp(aspi_inquiry[3], disk_identity[3].inquiry, 48), 0);
    EXPECT_TRUE(slot_empty(1));
    EXPECT_TRUE(slot_empty(2));
    // They sit on ATA positions too, with nothing to say there.
    for (int d = 0; d < 4; ++d) EXPECT_TRUE(zero_block(d)) << d;
}

TEST_F(Emulation, ManagerRefusesAnythingButInquiry)
{
    disks({scsi_disk(0x10)});
    uint8_t data[512];
    std::memset(data, 0xEE, sizeof data);
    FarPtr buffer = far_address(data, sizeof data);
    struct Case {
        const char* name;
        uint8_t target;
        uint8_t cdb[10];
        uint8_t status;
        uint8_t asc;
    };
    const Case cases[] = {
        {"Write10", 0, {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0x04, 0x20},
        {"VitalProductData", 0, {0x12, 0x01, 0x80, 0, 0xFF, 0}, 0x04, 0x24},
        {"NoSuchTarget", 1, {0x12, 0, 0, 0, 0x30, 0}, 0x82, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 64-byte request header is followed by the 10-byte CDB and 18 bytes of sense data, 92
        // bytes in all; sense byte 2 is thus at 76 and byte 12 at 86.
        uint8_t q[112] = {};
        q[0] = 2;
        q[8] = c.target;
        put32(q + 10, sizeof data);
        q[14] = 18;
        put32(q + 15, far_pack(buffer));
        q[23] = 10;
        std::memcpy(q + 64, c.cdb, 10);
        aspi_far_call(FarPtr{0, 0xC800}, far_address(q, sizeof q));
        EXPECT_EQ(q[1], c.status);
        if (c.asc) {
            EXPECT_EQ(q[25], 0x02);                 // CHECK CONDITION
            EXPECT_EQ(q[64 + 10 + 2], 0x05);        // ILLEGAL REQUEST
            EXPECT_EQ(q[64 + 10 + 12], c.asc);
        }
        // The buffer is filled once for all cases, so ASSERT ends the test before a later case
        // runs on changed data.
        for (uint8_t b : data) ASSERT_EQ(b, 0xEE);
    }
}

}
