// Which table a disk's model, serial and firmware come from, and the bytes
// they hold: in order, nothing trimmed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drive/identify.h"
#include "platform/sim/sim.h"

namespace {

using namespace std::string_literals;

// An IDENTIFY block whose text fields hold the given bytes, two a word.
void put_words(uint16_t* block, int first_word, const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint16_t& w = block[first_word + int(i / 2)];
        w = uint16_t(i % 2 ? (w & 0xFF00) | uint8_t(bytes[i]) : (w & 0x00FF) | uint8_t(bytes[i]) << 8);
    }
}

const std::string ata_model = "WDC WD800JB-00JJC0" + std::string(22, ' ');
const std::string ata_serial = "  WD-WCAM91234567\0\0\0"s;
const std::string ata_firmware = "05.01C05";
const std::string scsi_slot = std::string(8, '\0') + "SEAGATE ST336753LW      " + "0005" + "3HX1ABCD    ";

struct Case {
    const char* name;
    bool ata;                   // position 0 holds the block of disk 0
    std::string model;          // the block's model field, when ata
    bool scsi;                  // disk 0's slot holds scsi_slot
    char inquiry_byte8;         // then written over byte 8, the model's first
    int index;
    IdentifiedBy by;
    std::string expected_model, expected_serial, expected_firmware;
    std::string unit_serial = {};   // the whole serial the machine read for disk 80h
};

const Case cases[] = {
    {"AtaFieldsInOrder", true, ata_model, false, 0, 0, IdentifiedBy::ata, ata_model, ata_serial, ata_firmware},
    {"InquiryFieldsInOrder", false, "", true, 'S', 0, IdentifiedBy::inquiry, "SEAGATE ST336753LW      ",
     "3HX1ABCD    ", "0005"},
    {"InquiryBeforeAta", true, ata_model, true, 'S', 0, IdentifiedBy::inquiry, "SEAGATE ST336753LW      ",
     "3HX1ABCD    ", "0005"},
    // The machine's whole serial takes the place of the slot's 12 characters.
    {"InquiryWithTheWholeSerial", false, "", true, 'S', 0, IdentifiedBy::inquiry, "SEAGATE ST336753LW      ",
     "3HX1ABCD0123456789QZ", "0005", "3HX1ABCD0123456789QZ"},
    {"WholeSerialOfAnAtaDiskUnused", true, ata_model, false, 0, 0, IdentifiedBy::ata, ata_model, ata_serial,
     ata_firmware, "3HX1ABCD0123456789QZ"},
    // A slot whose model starts with a zero byte was never filled.
    {"EmptyInquiryLeavesAta", true, ata_model, true, '\0', 0, IdentifiedBy::ata, ata_model, ata_serial,
     ata_firmware},
    // Only the model's first character says a block identifies its disk.
    {"AtaModelStartingWithZero", true, "\0DC WD800JB"s, false, 0, 0, IdentifiedBy::nothing, "", "", ""},
    {"AtaModelWithZeroSecond", true, "W\0"s, false, 0, 0, IdentifiedBy::ata, "W" + std::string(39, '\0'),
     ata_serial, ata_firmware},
    {"NoTables", false, "", false, 0, 0, IdentifiedBy::nothing, "", "", ""},
    {"OtherDisk", true, ata_model, true, 'S', 1, IdentifiedBy::nothing, "", "", ""},
    {"NoDiskIndex", true, ata_model, true, 'S', -1, IdentifiedBy::nothing, "", "", ""},
    {"BeyondTheSlots", false, "", false, 0, 8, IdentifiedBy::nothing, "", "", ""},
};

TEST(IdentityFields, FromTheTablesAsTheyHoldThem)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(ata_identify_table, 0, sizeof ata_identify_table);
        for (auto& m : ata_position_map) m = -1;
        std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
        sim_reset();
        if (!c.unit_serial.empty()) sim.disk_unit_serials[0x80] = c.unit_serial;
        if (c.ata) {
            ata_position_map[0] = 0;
            put_words(ata_identify_table[0], ata_model_word, c.model);
            put_words(ata_identify_table[0], ata_serial_word, ata_serial);
            put_words(ata_identify_table[0], ata_firmware_word, ata_firmware);
        }
        if (c.scsi) {
            std::memcpy(aspi_inquiry[0], scsi_slot.data(), inquiry_slot_size);
            aspi_inquiry[0][inquiry_model_at] = uint8_t(c.inquiry_byte8);
        }
        IdentityFields f = identity_fields(c.index);
        EXPECT_EQ(f.by, c.by);
        EXPECT_EQ(f.model, c.expected_model);
        EXPECT_EQ(f.serial, c.expected_serial);
        EXPECT_EQ(f.firmware, c.expected_firmware);
    }
}

}
