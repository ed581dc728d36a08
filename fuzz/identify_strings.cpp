// Whatever bytes a disk answers to IDENTIFY (ATA or NVMe), INQUIRY and the
// unit serial page, decoded as the Linux machine does, then shown by the
// main screen over the simulated PC. The decoders must keep to their
// layouts; the panel must keep every string inside its field.
//
// Input: byte 0 picks the answer, bytes 1-4 the lengths received, the rest
// is the answer itself (INQUIRY data, then the serial page).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drive/identify.h"
#include "platform/linux/identity/identify_decode.h"
#include "platform/sim/sim.h"
#include "session/session.h"
#include "family/main_screen.h"
#include "ui/screen.h"

namespace {

// A broken rule aborts, which the fuzzer takes for a crash and keeps the input that caused it.
void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "identify strings: %s\n", what);
    std::abort();
}

bool printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

bool all_zero(const void* p, size_t n)
{
    auto b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + n, [](uint8_t c) { return c == 0; });
}

// The input is copied over a zeroed T, so one shorter than the layout ends in zeros and a longer
// one is cut. T has to be a plain layout that may be filled byte by byte.
template <typename T>
T answer_from(const uint8_t* data, size_t size)
{
    T t;
    std::memset(&t, 0, sizeof t);
    std::memcpy(&t, data, std::min(size, sizeof t));
    return t;
}

// Two bytes, the low one first: 00h 02h is 512. The limit keeps a decoder from being told of more
// bytes than its answer structure holds.
size_t length_at(const uint8_t* p, size_t limit) { return std::min(size_t(p[0] | p[1] << 8), limit); }

bool text_word(int w)
{
    return (w >= ata_serial_word && w < ata_serial_word + 10) || (w >= ata_firmware_word && w < ata_firmware_word + 4) ||
           (w >= ata_model_word && w < ata_model_word + 20);
}

// `words` refers to the whole array, so sizeof gives its 512 bytes and not a pointer's. A refusal
// must leave zeros, since the caller shows an identity as soon as one word is set.
void check_ata(const uint8_t* body, size_t size, size_t received, uint16_t (&words)[256])
{
    auto a = answer_from<AtaIdentifyAnswer>(body, size);
    if (!decode_ata_identify(a, received, words)) {
        check(all_zero(words, sizeof words), "no answer, but words left");
        return;
    }
    check(received >= sizeof a.bytes, "a short answer taken");
    // The low byte comes first in the answer: 34h 12h has to give the word 1234h on a machine of
    // either byte order.
    for (int w = 0; w < 256; ++w) check(words[w] == (a.bytes[2 * w] | a.bytes[2 * w + 1] << 8), "words reordered");
}

void check_nvme(const uint8_t* body, size_t size, size_t received, uint16_t (&words)[256])
{
    auto c = answer_from<NvmeIdentifyController>(body, size);
    if (!decode_nvme_identify(c, received, words)) {
        check(all_zero(words, sizeof words), "no answer, but words left");
        return;
    }
    // Only the serial, firmware and model words may be filled from an NVMe answer. Each holds two
    // characters, one in either byte, so both are tested.
    for (int w = 0; w < 256; ++w) {
        if (!text_word(w)) {
            check(words[w] == 0, "a word outside the strings set");
            continue;
        }
        check(printable(uint8_t(words[w] >> 8)) && printable(uint8_t(words[w])), "unprintable character in a string");
    }
    check((words[ata_model_word] >> 8) != 0, "a model that the main screen takes for none");
}

// The slot must come in zeroed, as a refusal is proved by its still being all zeros. INQUIRY data
// goes in first and the serial page fills the blanks it leaves, so the order counts. The result is
// true once the INQUIRY is taken, with or without a serial.
bool check_inquiry(const uint8_t* body, size_t size, size_t received, size_t serial_received, uint8_t (&slot)[48])
{
    auto a = answer_from<InquiryAnswer>(body, size);
    auto bytes = reinterpret_cast<const uint8_t*>(&a);
    if (!decode_inquiry(a, received, slot)) {
        check(all_zero(slot, sizeof slot), "no answer, but the slot holds bytes");
        return false;
    }
    // The top three bits are the SCSI peripheral qualifier, and only 0 means a connected device:
    // 05h passes, 25h gives 1 and must have been refused.
    check((a.peripheral >> 5) == 0, "a device that is not there taken");
    // The additional length counts the bytes after byte 4 itself, hence the 5: a slot of 48 bytes
    // says 43.
    check(slot[4] == inquiry_slot_size - 5, "additional length of the slot");
    // Byte 4 is left out because the decoder rewrites it. A zero is allowed elsewhere for bytes
    // the disk did not send.
    for (size_t i = 0; i < inquiry_serial_at; ++i)
        if (i != 4) check(slot[i] == bytes[i] || slot[i] == 0, "INQUIRY data changed on its way");
    for (size_t i = inquiry_serial_at; i < inquiry_slot_size; ++i) check(slot[i] == ' ', "serial not blank");

    // The page begins where the INQUIRY data ends. With a shorter input, min leaves zero bytes for
    // it instead of letting the subtraction wrap, and the page is all zeros.
    auto page = answer_from<UnitSerialPage>(body + std::min(size, sizeof a), size - std::min(size, sizeof a));
    uint8_t before[48];
    std::memcpy(before, slot, sizeof slot);
    bool found = decode_unit_serial(page, serial_received, slot);
    check(std::memcmp(before, slot, inquiry_serial_at) == 0, "the serial page wrote over INQUIRY data");
    if (!found) {
        check(std::memcmp(before, slot, sizeof slot) == 0, "no serial, but the slot changed");
        return true;
    }
    check(slot[inquiry_serial_at] != ' ', "serial starts with a blank");
    for (size_t i = inquiry_serial_at; i < inquiry_slot_size; ++i) check(printable(slot[i]), "unprintable serial");
    return true;
}

// Cells the panel may write: one span a row, each ending at column 75. The
// cylinders, the total and the size reach back to one blank after their
// labels, where a disk of many terabytes needs the room; row 16 tells of a
// hidden area, and is blanked when there is none.
struct Field {
    int row, first;
};
constexpr Field fields[] = {{7, 48}, {8, 56}, {9, 61}, {10, 51}, {11, 73}, {12, 74}, {13, 58}, {14, 61}, {15, 72}, {16, 40}};

// A row that is not in the table has no field, so a write anywhere on it fails.
bool in_field(int column, int row)
{
    for (const Field& f : fields)
        if (row == f.row) return column >= f.first && column <= 75;
    return false;
}

// Runs through B0h, B1h and B2h, so side by side cells differ and text moved by one column or row
// shows. It is never 0, so a field cell left untouched passes the test for a cut string.
uint8_t marker(int column, int row) { return uint8_t(0xB0 + (column + row) % 3); }

void check_panel()
{
    session.drive_count = 1;
    drive_table[0] = DriveSummary{0, 16, 63, 16 * 63 * 100, 1};
    // The whole screen is marked before the panel is drawn; afterwards each cell outside the
    // fields must still hold its marker.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) put_cell(column, row, marker(column, row), 0x1E);
    show_parameters(0);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            if (in_field(column, row)) {
                check(cell_character(column, row) != 0, "a string cut short inside its field");
                continue;
            }
            // Character and attribute must both be unchanged, so a stray write that only recolours
            // a cell is caught too.
            if (cell_character(column, row) == marker(column, row) && cell_attribute(column, row) == 0x1E) continue;
            std::fprintf(stderr, "column %d, row %d: %02Xh\n", column, row, cell_character(column, row));
            check(false, "the panel wrote outside its fields");
        }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    uint8_t kind = data[0] % 3;
    const uint8_t* body = data + 5;
    size_t body_size = size - 5;

    // The fuzzer calls this many times in one process, and these tables are global: without the
    // reset an earlier input's strings would show up in this run.
    sim_reset();
    session = WipeSession{};
    std::memset(ata_identify_table, 0, sizeof ata_identify_table);
    std::fill(std::begin(ata_position_map), std::end(ata_position_map), int16_t(-1));
    std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);

    // Not set here: the checks read all 256 words even after a refusal, so the decoder has to
    // write them in either case.
    uint16_t words[256];
    if (kind == 0) {
        check_ata(body, body_size, length_at(data + 1, sizeof(AtaIdentifyAnswer)), words);
    } else if (kind == 1) {
        check_nvme(body, body_size, length_at(data + 1, sizeof(NvmeIdentifyController)), words);
    } else {
        std::memset(words, 0, sizeof words);
        check_inquiry(body, body_size, length_at(data + 1, sizeof(InquiryAnswer)),
                      length_at(data + 3, sizeof(UnitSerialPage)), aspi_inquiry[0]);
    }
    // Position 0 is mapped to the table only when there is something to show; otherwise it stays
    // -1 and the panel is drawn for a disk without an ATA identity.
    if (kind != 2 && !all_zero(words, sizeof words)) {
        std::memcpy(ata_identify_table[0], words, sizeof words);
        ata_position_map[0] = 0;
    }
    check_panel();
    return 0;
}
