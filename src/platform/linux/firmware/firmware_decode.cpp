/*
 * Turns raw answers from NVMe, ATA and SCSI disks into two results: the erase actions a disk
 * offers, and how far a sanitize has come. The offer decoders OR their actions into a
 * FirmwareOffer that the caller starts out zeroed, and for NVMe the sanitize log later adds time
 * estimates and the failure mark. The status decoders bring three unlike encodings to the same
 * states, with progress counted in parts of 65536 and the device's own code in device_status.
 * Where an answer can be short or absent, that is checked before its fields are read. Nothing is
 * kept between calls.
 */
#include "platform/linux/firmware/firmware_decode.h"

#include <cstring>

namespace {

// Each byte is widened before its shift, since a top byte of 80h or more shifted by 24 would not
// fit a signed int.
uint32_t little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Seconds into whole minutes, rounded up; FFFFFFFFh (no estimate) and 0 give 0.
uint32_t minutes_of(uint32_t seconds) { return seconds == 0xFFFFFFFF ? 0 : seconds / 60 + (seconds % 60 != 0); }

// An IDENTIFY erase time word: 2-minute units, 8 or 15 bits; 0 none.
uint32_t ata_minutes(uint16_t w) { return 2u * (w & 0x8000 ? w & 0x7FFFu : w & 0xFFu); }

constexpr uint8_t key_not_ready = 0x02, key_unit_attention = 0x06;

}

void decode_nvme_offer(const NvmeIdentifyController& c, size_t received, FirmwareOffer& out)
{
    // Byte 524 is the last one read, so at least 525 bytes must have come; with fewer, the family
    // stays unset as well.
    if (received <= nvme_fna_at) return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
    uint16_t oacs = uint16_t(b[nvme_oacs_at] | b[nvme_oacs_at + 1] << 8);
    uint32_t sanicap = little32(b + nvme_sanicap_at);
    uint8_t fna = b[nvme_fna_at];
    out.family = fw_nvme;
    if (sanicap & 1) out.actions |= fw_bit(fw_nvme_sanitize_crypto);
    if (sanicap & 2) out.actions |= fw_bit(fw_nvme_sanitize_block);
    if (sanicap & 4) out.actions |= fw_bit(fw_nvme_sanitize_overwrite);
    // A format is offered only with a secure erase setting: user data erase
    // needs no bit, crypto erase FNA bit 2.
    if (oacs & 2) {
        out.actions |= fw_bit(fw_nvme_format_user_data);
        if (fna & 4) out.actions |= fw_bit(fw_nvme_format_crypto);
    }
    // Either bit is enough: FNA 05h gives 5 & 3 = 1, so a format reaches all namespaces, and its
    // bit 2 also offers the crypto format.
    out.format_all_namespaces = (fna & 3) != 0;
}

FirmwareStatus decode_sanitize_log(const NvmeSanitizeLog& l, size_t received)
{
    FirmwareStatus s{};
    // The 20 bytes run to the end of crypto_time, so apply_sanitize_log can use the same limit for
    // the estimates.
    if (received < 20) {
        s.state = fw_failed;
        s.device_status = 0xFFFFFFFF;
        return s;
    }
    uint16_t sstat = uint16_t(l.status[0] | l.status[1] << 8);
    s.device_status = sstat;
    // Only the low three bits choose the state, while device_status keeps the whole word. Values
    // not listed count as a failure, so an unknown state is not taken for a finished erase.
    switch (sstat & 7) {
    case 0: s.state = fw_idle; break;
    case 1:
    case 4: s.state = fw_done; break;     // 4: done without deallocating
    case 2:
        s.state = fw_running;
        s.progress_known = true;
        s.progress = uint16_t(l.progress[0] | l.progress[1] << 8);
        break;
    default:
        s.state = fw_failed;
        s.failure_mode = true;
        break;
    }
    return s;
}

void apply_sanitize_log(const NvmeSanitizeLog& l, size_t received, FirmwareOffer& out)
{
    if (received < 20) return;
    // A log value of 90 seconds becomes 2 minutes; FFFFFFFFh becomes 0, which erase callers read
    // as no estimate.
    out.minutes[fw_nvme_sanitize_overwrite] = minutes_of(little32(l.overwrite_time));
    out.minutes[fw_nvme_sanitize_block] = minutes_of(little32(l.block_time));
    out.minutes[fw_nvme_sanitize_crypto] = minutes_of(little32(l.crypto_time));
    if (decode_sanitize_log(l, received).failure_mode) out.failure_mode = true;
}

void decode_ata_offer(const uint16_t (&w)[256], FirmwareOffer& out)
{
    uint16_t sanitize = w[ata_sanitize_word];
    // Bit 12 gates the three method bits. Without it they are ignored, and the family is left for
    // the security words below to set.
    if (sanitize & 0x1000) {
        out.family = fw_ata;
        if (sanitize & 0x2000) out.actions |= fw_bit(fw_ata_sanitize_crypto);
        if (sanitize & 0x4000) out.actions |= fw_bit(fw_ata_sanitize_overwrite);
        if (sanitize & 0x8000) out.actions |= fw_bit(fw_ata_sanitize_block);
    }
    // Word 82 holds features only when word 83 says the words are valid.
    bool valid = (w[83] & 0xC000) == 0x4000;
    uint16_t security = w[ata_security_word];
    // Returning here keeps the sanitize actions already added; only the security erase is left
    // out.
    if (!valid || !(w[82] & 0x0002) || !(security & 1)) return;
    out.family = fw_ata;
    out.security_supported = true;
    out.security_enabled = security & 0x0002;
    out.security_locked = security & 0x0004;
    out.security_frozen = security & 0x0008;
    // In the short form 001Eh is 30 units, 60 minutes; with bit 15 set, 8100h is 256 units, 512
    // minutes.
    out.minutes[fw_ata_security_erase] = ata_minutes(w[ata_erase_time_word]);
    out.minutes[fw_ata_security_erase_enhanced] = ata_minutes(w[ata_enhanced_time_word]);
    // Frozen: no password may be set. Locked or enabled: a password the
    // program does not know is in the way.
    if (out.security_frozen || out.security_locked || out.security_enabled) return;
    // A security word of 0021h reaches this point and offers both erases. 0029h has the frozen bit
    // too and returned above, with its flags and times filled in but no action.
    out.actions |= fw_bit(fw_ata_security_erase);
    if (security & 0x0020) out.actions |= fw_bit(fw_ata_security_erase_enhanced);
}

FirmwareStatus decode_ata_sanitize_status(const AtaRegisters& r)
{
    FirmwareStatus s{};
    // Without return registers nothing is known about the erase. FFFFh marks that case, as the
    // zeroed registers would otherwise read as idle.
    if (!r.answered) {
        s.state = fw_failed;
        s.device_status = 0xFFFF;
        return s;
    }
    // Status 51h with error 04h gives 5104h, the same layout ata_refusal uses.
    s.device_status = uint32_t(r.status) << 8 | r.error;
    uint16_t count = uint16_t(r.count[0] | r.count[1] << 8);
    s.frozen = count & 0x2000;
    // The order matters: an operation in progress wins over the error bit, and the error bit wins
    // over the completed bit, so an erase is done only when neither of the others holds.
    if (count & 0x4000) {
        s.state = fw_running;
        s.progress_known = true;
        s.progress = uint16_t(r.lba[0] | r.lba[1] << 8);
    } else if (r.status & 0x01) {
        s.state = fw_failed;
        s.failure_mode = true;
    } else if (count & 0x8000) {
        s.state = fw_done;
    } else {
        s.state = fw_idle;
    }
    return s;
}

bool decode_supported_command(const uint8_t* answer, size_t received)
{
    // The support field is in byte 1, so two bytes are enough; a shorter answer counts as
    // unsupported.
    if (received < 2) return false;
    uint8_t support = answer[1] & 7;
    return support == 3 || support == 5;
}

FirmwareStatus decode_sanitize_sense(const uint8_t* sense, size_t received)
{
    FirmwareStatus s{};
    // Done is the starting state and stands for every answer too short or of an unknown format,
    // since such sense data reports no sanitize under way.
    s.state = fw_done;
    if (received < 4) return s;
    uint8_t code = sense[0] & 0x7F;
    uint8_t key = 0, asc = 0, ascq = 0;
    const uint8_t* specific = nullptr;
    // Fixed format: the additional codes sit at bytes 12 and 13, hence the 14 bytes. The sense-key
    // specific field is bytes 15 to 17 and is used only when all 18 bytes came.
    if (code == 0x70 || code == 0x71) {
        if (received < 14) return s;
        key = sense[2] & 0x0F;
        asc = sense[12];
        ascq = sense[13];
        if (received >= 18) specific = sense + 15;
    } else if (code == 0x72 || code == 0x73) {
        key = sense[1] & 0x0F;
        asc = sense[2];
        ascq = sense[3];
        // Descriptors follow the 8-byte header that says their length.
        size_t end = received < 8 ? 0 : received < size_t(8) + sense[7] ? received : size_t(8) + sense[7];
        // Each step is the descriptor's length plus its two header bytes, so the walk moves
        // forward even on a zero length. Type 02h holds its specific bytes at offsets 4 to 6, and
        // at + 7 must fit before they are taken.
        for (size_t at = 8; at + 2 <= end; at += size_t(sense[at + 1]) + 2)
            if (sense[at] == 0x02 && at + 7 <= end) specific = sense + at + 4;
    } else {
        return s;
    }
    // Key, code and qualifier are packed one byte each: NOT READY with 04h/1Bh becomes 02041Bh.
    s.device_status = uint32_t(key) << 16 | uint32_t(asc) << 8 | ascq;
    if (key == 0) {
        s.device_status = 0;
        return s;
    }
    if (key == key_not_ready && asc == 0x04 && ascq == 0x1B) {
        s.state = fw_running;
        // The top bit says the two progress bytes are valid. Bytes 80h 40h 00h give 4000h, 16384
        // of 65536, a quarter done; without the bit the erase is running with its progress
        // unknown.
        if (specific && (specific[0] & 0x80)) {
            s.progress_known = true;
            s.progress = uint16_t(specific[1] << 8 | specific[2]);
        }
    } else if (asc == 0x31 && ascq == 0x03) {
        s.state = fw_failed;
        s.failure_mode = true;
    } else if (key == key_unit_attention) {
        s.state = fw_running;   // a reset or a change, said once: ask again
    } else {
        s.state = fw_failed;
    }
    return s;
}
