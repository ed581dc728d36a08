/*
 * Converts raw identification answers into the ATA word block or the INQUIRY slot, checking how
 * much arrived before using it. NVMe text is laid out in words the way ATA text is, so readers of
 * the block need not tell the two apart. On the SCSI side decode_inquiry has to run before
 * decode_unit_serial, because it wipes the whole slot, serial area included.
 */
#include "platform/linux/identity/identify_decode.h"

#include <algorithm>
#include <cstring>

namespace {

// NUL counts as a blank too, so NUL-padded and space-padded fields are tested and trimmed alike.
uint8_t printable(uint8_t c) { return c >= 0x20 && c <= 0x7E ? c : ' '; }

// n characters into n / 2 words, the first character of each pair high.
void put_text(uint16_t* words, const uint8_t* text, size_t n)
{
    // "AB" becomes 4142h. The bound stops before a last unpaired character, which would be
    // dropped.
    for (size_t i = 0; i + 1 < n; i += 2)
        words[i / 2] = uint16_t(printable(text[i]) << 8 | printable(text[i + 1]));
}

bool all_blank(const uint8_t* text, size_t n)
{
    return std::all_of(text, text + n, [](uint8_t c) { return printable(c) == ' '; });
}

}

bool decode_ata_identify(const AtaIdentifyAnswer& a, size_t received, uint16_t (&words)[256])
{
    std::memset(words, 0, sizeof words);
    if (received < sizeof a.bytes) return false;
    if (std::all_of(a.bytes, a.bytes + sizeof a.bytes, [](uint8_t b) { return b == 0; })) return false;
    // The low byte comes first: 34h 12h gives 1234h.
    for (int w = 0; w < 256; ++w) words[w] = uint16_t(a.bytes[2 * w] | a.bytes[2 * w + 1] << 8);
    return true;
}

bool decode_nvme_identify(const NvmeIdentifyController& c, size_t received, uint16_t (&words)[256])
{
    std::memset(words, 0, sizeof words);
    // Only the fields before `rest` are used, so an answer cut after them still counts.
    if (received < offsetof(NvmeIdentifyController, rest)) return false;
    if (all_blank(c.model, sizeof c.model)) return false;
    put_text(words + ata_serial_word, c.serial, sizeof c.serial);
    put_text(words + ata_firmware_word, c.firmware, sizeof c.firmware);
    put_text(words + ata_model_word, c.model, sizeof c.model);
    return true;
}

bool decode_inquiry(const InquiryAnswer& a, size_t received, uint8_t (&slot)[48])
{
    std::memset(slot, 0, sizeof slot);
    auto bytes = reinterpret_cast<const uint8_t*>(&a);
    size_t length = std::min(received, sizeof a);
    // Byte 4 can be consulted only if it arrived. It counts the bytes after itself, so a value of
    // 31 limits the answer to 36 bytes.
    if (length > 4) length = std::min(length, size_t(a.additional_length) + 5);
    if (length < 9 || (a.peripheral >> 5) != 0) return false;
    std::memcpy(slot, bytes, std::min(length, inquiry_serial_at));
    // Restated for the slot: 48 bytes less the 5 up to and including this one is 43.
    slot[4] = uint8_t(inquiry_slot_size - 5);
    std::memset(slot + inquiry_serial_at, ' ', inquiry_serial_length);
    return true;
}

std::string unit_serial_text(const UnitSerialPage& p, size_t received)
{
    if (received < 4 || p.page_code != 0x80) return {};
    size_t length = size_t(p.page_length[0]) << 8 | p.page_length[1];
    // The smallest of the claimed length, the bytes received after the 4-byte header and the
    // array's size. The check above keeps the subtraction from wrapping.
    length = std::min({length, received - 4, sizeof p.serial});
    // An all-blank serial brings both ends together and gives an empty string; blanks inside a
    // serial are kept.
    size_t begin = 0, end = length;
    while (begin < end && printable(p.serial[begin]) == ' ') ++begin;
    while (end > begin && printable(p.serial[end - 1]) == ' ') --end;
    std::string text;
    for (size_t i = begin; i < end; ++i) text += char(printable(p.serial[i]));
    return text;
}

bool decode_unit_serial(const UnitSerialPage& p, size_t received, uint8_t (&slot)[48])
{
    std::string text = unit_serial_text(p, received);
    // Returns before the slot is touched, so the blanks decode_inquiry put there remain.
    if (text.empty()) return false;
    uint8_t* out = slot + inquiry_serial_at;
    std::memset(out, ' ', inquiry_serial_length);
    for (size_t i = 0; i < inquiry_serial_length && i < text.size(); ++i) out[i] = uint8_t(text[i]);
    return true;
}
