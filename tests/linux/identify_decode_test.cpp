// Answers of real disks decoded into the IDENTIFY words and INQUIRY slots
// that the emulated ATA channels and ASPI manager hand out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linux/identity/identify_decode.h"

namespace {

// The characters of an ATA text field, read high byte first.
std::string ata_text(const uint16_t* words, int first, int count)
{
    std::string s;
    for (int w = first; w < first + count; ++w) {
        // A word holding 'W' << 8 | 'D' reads as "WD"; taking the low byte first would swap each
        // pair of letters.
        s += char(words[w] >> 8);
        s += char(words[w] & 0xFF);
    }
    return s;
}

std::string slot_text(const uint8_t* slot, size_t at, size_t length)
{
    // Built from a length and not as a C string, so zero bytes in the slot stay in the result and
    // make a comparison fail.
    return std::string(reinterpret_cast<const char*>(slot + at), length);
}

// The text must not be longer than n, as the unsigned difference would wrap to a huge count.
std::string padded(std::string s, size_t n) { return s.append(n - s.size(), ' '); }

// An IDENTIFY answer as the device sends it: little-endian words, strings
// with their two characters swapped in memory.
AtaIdentifyAnswer ata_answer(const std::string& serial, const std::string& firmware, const std::string& model)
{
    AtaIdentifyAnswer a{};
    a.bytes[0] = 0x40;  // word 0: fixed device
    // Writes a text of n characters, n even, with each pair swapped: "WD" lies in memory as 'D',
    // 'W', and a little-endian read of that word gives 'W' in the high byte. Padding first means
    // that text[i + 1] exists for the last pair.
    auto put = [&](int word, std::string text, size_t n) {
        text = padded(text, n);
        for (size_t i = 0; i < n; i += 2) {
            a.bytes[2 * word + i] = uint8_t(text[i + 1]);
            a.bytes[2 * word + i + 1] = uint8_t(text[i]);
        }
    };
    // The field widths are in bytes: 20, 8 and 40 fill 10, 4 and 20 words.
    put(ata_serial_word, serial, 20);
    put(ata_firmware_word, firmware, 8);
    put(ata_model_word, model, 40);
    // A mark in the last word, so the test can see that the conversion runs to the end of the 512
    // bytes.
    a.bytes[2 * 255] = 0xA5;
    return a;
}

TEST(AtaIdentifyDecode, WordsAreThoseOfTheDataRegister)
{
    AtaIdentifyAnswer a = ata_answer("WD-WCC4N7KX1234", "82.00A82", "WDC WD10EZEX-08WN4A0");
    uint16_t words[256];
    ASSERT_TRUE(decode_ata_identify(a, sizeof a, words));
    // Words that are not text must come out in plain little-endian order, with no swapping of
    // their own: bytes 40 00 are 0x0040.
    EXPECT_EQ(words[0], 0x0040);
    EXPECT_EQ(words[27], uint16_t('W' << 8 | 'D'));
    EXPECT_EQ(words[255], 0x00A5);
    EXPECT_EQ(ata_text(words, 27, 20), padded("WDC WD10EZEX-08WN4A0", 40));
    EXPECT_EQ(ata_text(words, 10, 10), padded("WD-WCC4N7KX1234", 20));
    EXPECT_EQ(ata_text(words, 23, 4), "82.00A82");
}

TEST(AtaIdentifyDecode, ShortOrEmptyAnswersAreNone)
{
    AtaIdentifyAnswer a = ata_answer("S", "F", "M");
    AtaIdentifyAnswer zero{};
    uint16_t words[256];
    // The fill makes the later check for 0 mean something: the decoder has to clear the words
    // itself even when it refuses the answer.
    std::memset(words, 0xEE, sizeof words);
    // One byte short of the full 512 is already too little.
    EXPECT_FALSE(decode_ata_identify(a, 511, words));
    EXPECT_EQ(words[27], 0);
    // An answer of full length that holds only zeros is no identity either.
    EXPECT_FALSE(decode_ata_identify(zero, sizeof zero, words));
}

// Fills the controller's text fields with blanks up to their full width and without a terminating
// zero, as the device sends them.
NvmeIdentifyController nvme_answer(const char* serial, const char* model, const char* firmware)
{
    NvmeIdentifyController c{};
    c.vendor_id[0] = 0x4D;
    c.vendor_id[1] = 0x14;
    std::memcpy(c.serial, padded(serial, 20).data(), 20);
    std::memcpy(c.model, padded(model, 40).data(), 40);
    std::memcpy(c.firmware, padded(firmware, 8).data(), 8);
    // This byte and the vendor id are set so that something outside the three texts is not zero;
    // the test below checks that none of it gets into the words.
    c.rest[0] = 0xFF;
    return c;
}

TEST(NvmeIdentifyDecode, StringsGoToTheAtaWords)
{
    NvmeIdentifyController c = nvme_answer("S4EWNX0N123456", "Samsung SSD 970 EVO Plus 1TB", "2B2QEXM7");
    uint16_t words[256];
    ASSERT_TRUE(decode_nvme_identify(c, sizeof c, words));
    // NVMe keeps its texts in reading order, so the decoder has to pack them into words with the
    // first character in the high byte, to match what an ATA disk gives.
    EXPECT_EQ(ata_text(words, 27, 20), padded("Samsung SSD 970 EVO Plus 1TB", 40));
    EXPECT_EQ(ata_text(words, 10, 10), padded("S4EWNX0N123456", 20));
    EXPECT_EQ(ata_text(words, 23, 4), "2B2QEXM7");
    for (int w = 0; w < 256; ++w) {
        // Serial number in words 10-19, firmware in 23-26, model in 27-46. The range tested here
        // is contiguous from 23, while 20-22 lie between the texts and must stay 0.
        bool text = (w >= 10 && w <= 19) || (w >= 23 && w <= 46);
        if (!text) {
            EXPECT_EQ(words[w], 0) << "word " << w;
        }
    }
}

TEST(NvmeIdentifyDecode, OddAnswers)
{
    uint16_t words[256];
    // Zero padding and control bytes become blanks, so the texts trim as text.
    NvmeIdentifyController c = nvme_answer("SN", "Model", "FW");
    // The 35 bytes after the five letters of "Model" become zeros, as from a controller that does
    // not pad with blanks.
    std::memset(c.model + 5, 0, 35);
    // The control byte takes the place of the 'd', hence "Mo el". A blank in the middle keeps its
    // place, so the letters after it do not move up.
    c.model[2] = 0x07;
    c.firmware[7] = 0xC3;
    ASSERT_TRUE(decode_nvme_identify(c, sizeof c, words));
    EXPECT_EQ(ata_text(words, 27, 20), padded("Mo el", 40));
    EXPECT_EQ(ata_text(words, 23, 4), padded("FW", 8));

    // An answer without a model is refused even though its serial number is good. Word 10 still
    // held "SN" from the decode above, so its 0 shows that a refusal clears the old words.
    NvmeIdentifyController blank = nvme_answer("SN", "", "FW");
    EXPECT_FALSE(decode_nvme_identify(blank, sizeof blank, words));
    EXPECT_EQ(words[10], 0);
    NvmeIdentifyController whole = nvme_answer("SN", "Model", "FW");
    // The firmware text ends at byte 72, so 71 bytes cut off its last character.
    EXPECT_FALSE(decode_nvme_identify(whole, 71, words));
}

// The text must have at least 28 characters: 8 of vendor, 16 of product and 4 of revision, copied
// in one go over the three fields that follow each other.
InquiryAnswer inquiry_answer(uint8_t peripheral, uint8_t additional, const char* text)
{
    InquiryAnswer a{};
    a.peripheral = peripheral;
    a.flags[1] = 0x06;  // SPC-4
    a.additional_length = additional;
    std::memcpy(a.vendor, text, 28);
    // These bytes look like a serial number and sit right behind the standard data, where a copy
    // that ran too far would pick them up.
    std::memcpy(a.vendor_specific, "Z1Z0ABCD0000C4250XYZ", 20);
    return a;
}

const char seagate[] = "SEAGATE ST4000NM0023    0004";

struct InquiryCase {
    const char* name;
    uint8_t peripheral;
    uint8_t additional;
    size_t received;
    bool filled;
    // The smallest of 36, the bytes received and the additional length plus 5, as that length
    // counts from byte 5.
    size_t copied;      // bytes of the answer that reach the slot
};

// An additional length of 10 gives 15 bytes, and 31 gives just 36. Eight bytes end where the
// vendor field begins, so nothing is filled. The top three bits of the peripheral byte must be 0:
// 0x0E is another device type and is kept, 0x7F and 0x20 are refused.
const InquiryCase inquiry_cases[] = {
    {"WholeAnswer", 0x00, 91, 96, true, 36},
    {"StandardMinimum", 0x00, 31, 36, true, 36},
    {"ShortTransfer", 0x00, 91, 20, true, 20},
    {"ShortAdditionalLength", 0x00, 10, 96, true, 15},
    {"OtherDeviceTypeIsKept", 0x0E, 91, 96, true, 36},
    {"NoVendorField", 0x00, 91, 8, false, 0},
    {"NoDeviceAtThisUnit", 0x7F, 91, 96, false, 0},
    {"NotConnected", 0x20, 91, 96, false, 0},
};

TEST(InquiryDecode, StandardDataIntoTheSlot)
{
    for (const InquiryCase& c : inquiry_cases) {
        SCOPED_TRACE(c.name);
        InquiryAnswer a = inquiry_answer(c.peripheral, c.additional, seagate);
        uint8_t slot[48];
        std::memset(slot, 0xEE, sizeof slot);
        ASSERT_EQ(decode_inquiry(a, c.received, slot), c.filled);
        if (!c.filled) {
            // A refusal has to leave the slot zeroed and not with its old 0xEE bytes.
            for (uint8_t b : slot) ASSERT_EQ(b, 0);
            continue;
        }
        auto bytes = reinterpret_cast<const uint8_t*>(&a);
        for (size_t i = 0; i < 36; ++i) {
            // Byte 4 describes the slot and not the disk's answer: 5 + 43 is 48, the size of the
            // slot, whatever length the disk gave. Bytes past the copied part are 0.
            uint8_t expected = i == 4 ? 43 : i < c.copied ? bytes[i] : 0;
            ASSERT_EQ(slot[i], expected) << "byte " << i;
        }
        // The vendor-specific bytes are no serial number; only page 80h gives one.
        EXPECT_EQ(slot_text(slot, 36, 12), std::string(12, ' '));
    }
}

// The length is given apart from the text, high byte first, so a row can claim more or less than
// is there.
UnitSerialPage serial_page(const std::string& serial, uint16_t length)
{
    UnitSerialPage p{};
    p.page_code = 0x80;
    p.page_length[0] = uint8_t(length >> 8);
    p.page_length[1] = uint8_t(length);
    std::memcpy(p.serial, serial.data(), serial.size());
    return p;
}

struct SerialCase {
    const char* name;
    std::string serial;
    uint16_t page_length;
    // Counts the four header bytes as well, so 12 received bytes hold 8 characters.
    size_t received;
    const char* expected;   // slot bytes 36-47, or nullptr: no serial
    const char* whole;      // the whole serial; empty for none
};

// The serial ends at the page length or at the received bytes, whichever comes first: 0xFFFF with
// 10 bytes received gives six characters. Blanks are trimmed on both sides before the cut to
// twelve, so a right-aligned serial keeps its beginning. The row with zero bytes gives its length
// of 8, or the string would stop at the first zero.
const SerialCase serial_cases[] = {
    {"Plain", "Z1Z0ABCD", 8, 12, "Z1Z0ABCD    ", "Z1Z0ABCD"},
    {"RightAlignedAtaSerial", "      WD-WCC4N7KX1234", 21, 25, "WD-WCC4N7KX1", "WD-WCC4N7KX1234"},
    {"TwentyCharacters", "QM00001ABCDEFGHIJKLM", 20, 24, "QM00001ABCDE", "QM00001ABCDEFGHIJKLM"},
    {"LengthPastTheBuffer", "ABCDEFGHIJKL", 0xFFFF, 4 + 6, "ABCDEF      ", "ABCDEF"},
    {"LengthShorterThanSent", "ABCDEFGHIJKL", 3, 255, "ABC         ", "ABC"},
    {"NonPrintableBytes", std::string("\x01SN\x7F" "12\0\0", 8), 8, 12, "SN 12       ", "SN 12"},
    {"AllBlank", "        ", 8, 12, nullptr, ""},
    {"NoPageBody", "ABCD", 4, 3, nullptr, ""},
};

TEST(UnitSerialDecode, SerialIntoBytes36To47AndWhole)
{
    for (const SerialCase& c : serial_cases) {
        SCOPED_TRACE(c.name);
        UnitSerialPage p = serial_page(c.serial, c.page_length);
        uint8_t slot[48];
        // Without a serial the slot must be left as it was, unlike decode_inquiry, which clears
        // it. That way the inquiry data already there survives a disk without this page.
        std::memset(slot, 'x', sizeof slot);
        ASSERT_EQ(decode_unit_serial(p, c.received, slot), c.expected != nullptr);
        EXPECT_EQ(slot_text(slot, 36, 12), c.expected ? c.expected : "xxxxxxxxxxxx");
        // The last byte of the revision lies just before the serial and must not be touched.
        EXPECT_EQ(slot[35], 'x');
        // The whole text comes from the same page without the cut to twelve, so a 20-character
        // serial is kept in full here.
        EXPECT_EQ(unit_serial_text(p, c.received), c.whole);
    }
}

TEST(UnitSerialDecode, OtherPageIsNoSerial)
{
    UnitSerialPage p = serial_page("ABCD", 4);
    // Length and text are good, so the page code alone must cause the refusal.
    p.page_code = 0x83;
    uint8_t slot[48] = {};
    EXPECT_FALSE(decode_unit_serial(p, 8, slot));
    EXPECT_EQ(slot[36], 0);
}

}
