// Answer layouts of the questions about a disk's own erase, and their
// decoding into what it offers and how far an erase is: NVMe Identify
// Controller and the sanitize status log page, the ATA IDENTIFY words and
// SANITIZE STATUS EXT registers, SCSI REPORT SUPPORTED OPERATION CODES and
// REQUEST SENSE. Pure: fed bytes, no I/O.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/firmware_erase.h"
#include "platform/linux/identity/capacity_decode.h"
#include "platform/linux/identity/identify_decode.h"

// Identify Controller, the fields about erasing.
constexpr size_t nvme_oacs_at = 256;        // bytes 256-257: bit 1 Format NVM
constexpr size_t nvme_sanicap_at = 328;     // bytes 328-331: bit 0 crypto, 1 block, 2 overwrite
constexpr size_t nvme_fna_at = 524;         // byte 524: bit 0 format all, 1 secure erase all, 2 crypto
static_assert(nvme_fna_at < sizeof(NvmeIdentifyController));

// The actions the controller offers; nothing for an answer short of byte 524.
void decode_nvme_offer(const NvmeIdentifyController& c, size_t received, FirmwareOffer& out);

// Sanitize Status log page (81h).
struct NvmeSanitizeLog {
    uint8_t progress[2];        // bytes 0-1: SPROG, of 65536
    uint8_t status[2];          // bytes 2-3: SSTAT; bits 2-0 the state
    uint8_t command[4];         // bytes 4-7: SCDW10 of the last sanitize
    uint8_t overwrite_time[4];  // bytes 8-11: seconds; FFFFFFFFh none
    uint8_t block_time[4];      // bytes 12-15
    uint8_t crypto_time[4];     // bytes 16-19
    uint8_t rest[512 - 20];
};
static_assert(sizeof(NvmeSanitizeLog) == 512);

// Where the last sanitize is: never run (idle), running, done or failed.
// A short answer is fw_failed with status FFFFFFFFh.
FirmwareStatus decode_sanitize_log(const NvmeSanitizeLog& l, size_t received);
// The estimates into out.minutes, rounded up; a failed sanitize marks the
// failure mode.
void apply_sanitize_log(const NvmeSanitizeLog& l, size_t received, FirmwareOffer& out);

// ATA IDENTIFY words: the SANITIZE feature set (word 59) and the security
// feature set (words 82, 89, 90, 128). A frozen, locked or passworded disk
// is not offered the security erase.
constexpr int ata_sanitize_word = 59;       // bit 12 set, 13 crypto, 14 overwrite, 15 block erase
constexpr int ata_erase_time_word = 89;     // 2-minute units; bit 15: 15-bit form
constexpr int ata_enhanced_time_word = 90;
constexpr int ata_security_word = 128;      // bits 0 supported, 1 enabled, 2 locked, 3 frozen, 5 enhanced
void decode_ata_offer(const uint16_t (&words)[256], FirmwareOffer& out);

// SANITIZE STATUS EXT's registers: count bit 15 completed without error,
// bit 14 in progress, bit 13 sanitize frozen; LBA 15-0 the progress.
// A refusal with no operation running is a failure (the device is then in
// its failure state).
FirmwareStatus decode_ata_sanitize_status(const AtaRegisters& r);

// REPORT SUPPORTED OPERATION CODES for one command and service action
// (reporting option 2): byte 1 bits 2-0, 3 or 5 meaning supported.
bool decode_supported_command(const uint8_t* answer, size_t received);

// SCSI sense data after REQUEST SENSE or a failed command: progress of a
// sanitize (NOT READY, 04h/1Bh, sense-key specific bytes), a failed one
// (31h/03h), or nothing to say (done).
FirmwareStatus decode_sanitize_sense(const uint8_t* sense, size_t received);
