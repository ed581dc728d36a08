// Decoding what disks answer about their own erase: NVMe Identify
// Controller and the sanitize status log, the ATA IDENTIFY words and the
// SANITIZE STATUS EXT registers, SCSI REPORT SUPPORTED OPERATION CODES and
// the sense data of a sanitize.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/linux/firmware/firmware_decode.h"

namespace {

// The raw Identify Controller fields and the length of the answer, then the offer that must be
// decoded from them.
struct NvmeCase {
    const char* name;
    uint16_t oacs;
    uint32_t sanicap;
    uint8_t fna;
    size_t received;
    uint32_t actions;
    bool all_namespaces;
};

// The same three actions that the low three bits of sanicap stand for, used where a row sets 0x7
// there.
constexpr uint32_t sanitize_all =
    fw_bit(fw_nvme_sanitize_crypto) | fw_bit(fw_nvme_sanitize_block) | fw_bit(fw_nvme_sanitize_overwrite);

// Bit 1 of oacs is the Format NVM command. In fna, bits 0 and 1 make a format or a secure erase
// reach all namespaces and bit 2 adds the crypto erase, so 0x05 gives both formats and all
// namespaces, and 0x02 only the reach.
const NvmeCase nvme_cases[] = {
    // QEMU 7.2: Format NVM, no sanitize, FNA 0.
    {"format only", 0x0002, 0, 0, 4096, fw_bit(fw_nvme_format_user_data), false},
    {"format with crypto erase, all namespaces", 0x0002, 0, 0x05, 4096,
     fw_bit(fw_nvme_format_user_data) | fw_bit(fw_nvme_format_crypto), true},
    {"secure erase reaches all namespaces", 0x0002, 0, 0x02, 4096, fw_bit(fw_nvme_format_user_data), true},
    // Crypto erase in FNA means nothing without the Format NVM command.
    {"no format command", 0x0000, 0x00000002, 0x04, 4096, fw_bit(fw_nvme_sanitize_block), false},
    {"every sanitize, NDI and NODMMAS bits ignored", 0x0000, 0xE0000007, 0, 4096, sanitize_all, false},
    {"answer short of FNA", 0x0002, 0x7, 0x04, 524, 0, false},
};

TEST(FirmwareDecode, NvmeIdentifyController)
{
    for (const NvmeCase& c : nvme_cases) {
        SCOPED_TRACE(c.name);
        NvmeIdentifyController id{};
        uint8_t* b = reinterpret_cast<uint8_t*>(&id);
        // The values go in at byte offsets and not through named members, so the test also fails
        // if the structure's layout shifts. Words are stored low byte first.
        b[256] = uint8_t(c.oacs);
        b[257] = uint8_t(c.oacs >> 8);
        // 0xE0000007 becomes the bytes 07 00 00 E0 at 328 to 331, and only the low three bits may
        // turn into actions.
        for (int i = 0; i < 4; ++i) b[328 + i] = uint8_t(c.sanicap >> (8 * i));
        b[524] = c.fna;
        FirmwareOffer o{};
        decode_nvme_offer(id, c.received, o);
        EXPECT_EQ(o.actions, c.actions);
        EXPECT_EQ(o.format_all_namespaces, c.all_namespaces);
        // FNA is byte 524, so an answer needs at least 525 bytes. With 524 the offer must stay
        // empty, although the fields before it were received and name several actions.
        EXPECT_EQ(o.family, c.received > 524 ? fw_nvme : fw_none);
    }
}

// A raw status log with its received length, and the state that the poll of a running sanitize
// must see.
struct LogCase {
    const char* name;
    uint16_t sstat, sprog;
    size_t received;
    FirmwareState state;
    bool progress_known, failure_mode;
};

// The low three bits of sstat hold the state, so 0x0101 is done in spite of its higher bit. An
// answer of 19 bytes counts as failed even though its status says done, but without failure_mode,
// which is kept for a sanitize the disk itself reports as failed.
const LogCase log_cases[] = {
    {"never sanitized", 0x0000, 0, 512, fw_idle, false, false},
    {"done, global data erased", 0x0101, 0, 512, fw_done, false, false},
    {"done without deallocation", 0x0004, 0, 512, fw_done, false, false},
    {"in progress", 0x0002, 0x8000, 512, fw_running, true, false},
    {"failed", 0x0003, 0, 512, fw_failed, false, true},
    {"short answer", 0x0001, 0, 19, fw_failed, false, false},
};

TEST(FirmwareDecode, SanitizeStatusLog)
{
    for (const LogCase& c : log_cases) {
        SCOPED_TRACE(c.name);
        NvmeSanitizeLog l{};
        l.status[0] = uint8_t(c.sstat);
        l.status[1] = uint8_t(c.sstat >> 8);
        l.progress[0] = uint8_t(c.sprog);
        l.progress[1] = uint8_t(c.sprog >> 8);
        FirmwareStatus s = decode_sanitize_log(l, c.received);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.progress_known, c.progress_known);
        // Progress has a meaning only while a sanitize runs. It is a share of 65536, so 0x8000 is
        // one half.
        if (c.progress_known) {
            EXPECT_EQ(s.progress, c.sprog);
        }
        EXPECT_EQ(s.failure_mode, c.failure_mode);
    }
}

TEST(FirmwareDecode, SanitizeEstimatesRoundUpAndNoneIsZero)
{
    NvmeSanitizeLog l{};
    std::memset(l.overwrite_time, 0xFF, 4);         // no estimate
    l.block_time[0] = 61;                           // 61 s: 2 minutes
    // A whole minute stays 1, so rounding up must not simply add one.
    l.crypto_time[0] = 60;
    FirmwareOffer o{};
    // The offer holds no actions here and the minutes are still filled in, so the estimates do not
    // depend on decode_nvme_offer having run first.
    apply_sanitize_log(l, sizeof l, o);
    EXPECT_EQ(o.minutes[fw_nvme_sanitize_overwrite], 0u);
    EXPECT_EQ(o.minutes[fw_nvme_sanitize_block], 2u);
    EXPECT_EQ(o.minutes[fw_nvme_sanitize_crypto], 1u);
}

// The members are named after the IDENTIFY word they are put into; the rest of the words stay
// zero.
struct AtaCase {
    const char* name;
    uint16_t w59, w82, w83, w89, w90, w128;
    uint32_t actions;
    uint32_t erase_minutes, enhanced_minutes;
    bool frozen;
};

// Bit 14 set and bit 15 clear mark words 82 and 83 as valid. The last row leaves this out, and its
// security bit in word 82 must then be ignored.
constexpr uint16_t valid83 = 0x4000;

// Erase times count in units of two minutes: 60 gives 120, and 0x8000 | 200 gives 400 once the
// format bit is dropped. In word 128 bit 0 is support, bit 1 a password set, bit 2 locked, bit 3
// frozen and bit 5 the enhanced erase. A frozen disk offers no action but still shows its time.
const AtaCase ata_cases[] = {
    {"nothing", 0, 0, valid83, 0, 0, 0, 0, 0, 0, false},
    {"every sanitize", 0xF000, 0, valid83, 0, 0, 0,
     fw_bit(fw_ata_sanitize_crypto) | fw_bit(fw_ata_sanitize_block) | fw_bit(fw_ata_sanitize_overwrite), 0, 0, false},
    // Word 59's bits mean nothing without its feature set bit 12.
    {"sanitize bits without the set", 0xE000, 0, valid83, 0, 0, 0, 0, 0, 0, false},
    {"security erase, 8-bit times", 0, 0x0002, valid83, 60, 0x8000 | 200, 0x0021,
     fw_bit(fw_ata_security_erase) | fw_bit(fw_ata_security_erase_enhanced), 120, 400, false},
    {"frozen at boot", 0, 0x0002, valid83, 60, 0, 0x0009, 0, 120, 0, true},
    {"locked", 0, 0x0002, valid83, 0, 0, 0x0007, 0, 0, 0, false},
    {"a password already set", 0, 0x0002, valid83, 0, 0, 0x0003, 0, 0, 0, false},
    {"word 82 not valid", 0, 0x0002, 0x0000, 0, 0, 0x0001, 0, 0, 0, false},
};

TEST(FirmwareDecode, AtaIdentifyWords)
{
    for (const AtaCase& c : ata_cases) {
        SCOPED_TRACE(c.name);
        uint16_t w[256] = {};
        w[59] = c.w59;
        w[82] = c.w82;
        w[83] = c.w83;
        w[89] = c.w89;
        w[90] = c.w90;
        w[128] = c.w128;
        FirmwareOffer o{};
        decode_ata_offer(w, o);
        EXPECT_EQ(o.actions, c.actions);
        EXPECT_EQ(o.minutes[fw_ata_security_erase], c.erase_minutes);
        EXPECT_EQ(o.minutes[fw_ata_security_erase_enhanced], c.enhanced_minutes);
        EXPECT_EQ(o.security_frozen, c.frozen);
    }
}

// The registers as they come back from the command, and the status they must be read as.
struct StatusCase {
    const char* name;
    AtaRegisters r;
    FirmwareState state;
    uint16_t progress;
    bool failure_mode, frozen;
};

// The last pair of bytes, low byte first, holds the state: 0x8000 completed, 0x4000 running,
// 0x2000 frozen. In the running row the pair before it is the progress, 0x4000 of 65536. Status
// 0x51 differs from 0x50 by the error bit, which makes the failed row.
const StatusCase status_cases[] = {
    {"in progress, a quarter", AtaRegisters{true, 0x50, 0, 0x40, {0x00, 0x40}, {0x00, 0x40}}, fw_running, 0x4000, false, false},
    {"completed without error", AtaRegisters{true, 0x50, 0, 0x40, {}, {0x00, 0x80}}, fw_done, 0, false, false},
    {"failed", AtaRegisters{true, 0x51, 0x04, 0x40, {}, {}}, fw_failed, 0, true, false},
    {"frozen, nothing run", AtaRegisters{true, 0x50, 0, 0x40, {}, {0x00, 0x20}}, fw_idle, 0, false, true},
    {"no answer", AtaRegisters{}, fw_failed, 0, false, false},
};

TEST(FirmwareDecode, AtaSanitizeStatusExt)
{
    for (const StatusCase& c : status_cases) {
        SCOPED_TRACE(c.name);
        FirmwareStatus s = decode_ata_sanitize_status(c.r);
        EXPECT_EQ(s.state, c.state);
        // Outside a running sanitize the progress is not compared, so the decoder may leave
        // anything there.
        if (c.state == fw_running) {
            EXPECT_EQ(s.progress, c.progress);
        }
        EXPECT_EQ(s.failure_mode, c.failure_mode);
        EXPECT_EQ(s.frozen, c.frozen);
    }
}

TEST(FirmwareDecode, ScsiSupportedCommand)
{
    // The low three bits of byte 1 carry the answer: 3 is supported as the standard has it, 5
    // supported in a vendor's way, 1 not supported.
    const uint8_t supported[] = {0, 0x03, 0, 10}, vendor[] = {0, 0x05}, not_supported[] = {0, 0x01};
    EXPECT_TRUE(decode_supported_command(supported, sizeof supported));
    EXPECT_TRUE(decode_supported_command(vendor, sizeof vendor));
    EXPECT_FALSE(decode_supported_command(not_supported, sizeof not_supported));
    // One byte ends before the support value, so the command must count as not supported.
    EXPECT_FALSE(decode_supported_command(supported, 1));
}

// The sense bytes are a vector so that each row also fixes how many were received.
struct SenseCase {
    const char* name;
    std::vector<uint8_t> sense;
    FirmwareState state;
    bool progress_known;
    uint16_t progress;
    bool failure_mode;
};

// Fixed format (0x70) has the key in byte 2, the codes in 12 and 13 and the progress in 16 and 17,
// high byte first. The top bit of byte 15 says whether that progress is valid; without it the 0x80
// in byte 16 must be ignored. Descriptor format (0x72) has the key and codes in bytes 1 to 3, so
// seven bytes are enough to see that a sanitize is running.
const SenseCase sense_cases[] = {
    {"no sense: done", {0x70, 0, 0x00, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, fw_done, false, 0, false},
    {"fixed, in progress, half",
     {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x1B, 0, 0x80, 0x80, 0x00}, fw_running, true, 0x8000, false},
    {"fixed, in progress, no progress field",
     {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x1B, 0, 0x00, 0x80, 0x00}, fw_running, false, 0, false},
    {"descriptor, in progress",
     {0x72, 0x02, 0x04, 0x1B, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0x80, 0x40, 0x00, 0}, fw_running, true, 0x4000, false},
    {"sanitize failed", {0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x31, 0x03, 0, 0, 0, 0}, fw_failed, false, 0, true},
    {"unit attention: ask again", {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0x00, 0, 0, 0, 0}, fw_running, false, 0, false},
    {"illegal request", {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00, 0, 0, 0, 0}, fw_failed, false, 0, false},
    {"cut short", {0x70, 0, 0x02}, fw_done, false, 0, false},
    {"descriptor header cut short", {0x72, 0x02, 0x04, 0x1B, 0, 0, 0}, fw_running, false, 0, false},
};

TEST(FirmwareDecode, SanitizeSense)
{
    for (const SenseCase& c : sense_cases) {
        SCOPED_TRACE(c.name);
        FirmwareStatus s = decode_sanitize_sense(c.sense.data(), c.sense.size());
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.progress_known, c.progress_known);
        if (c.progress_known) {
            EXPECT_EQ(s.progress, c.progress);
        }
        // An illegal request also ends as fw_failed, but only the sanitize's own failure code sets
        // failure_mode, so a refused command can be told from an erase that went wrong.
        EXPECT_EQ(s.failure_mode, c.failure_mode);
    }
}

}
