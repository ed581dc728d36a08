// The questions of the firmware erase asked read-only at start-up: what
// each disk offers. The commands that erase are apart, in firmware_erase.cpp.
#include "platform/linux/identity/firmware_commands.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <memory>

#include "platform/linux/identity/firmware_decode.h"
#include "platform/linux/identity/firmware_io.h"
#include "platform/linux/identity/identify.h"

// Tries NVMe, then ATA, then SCSI, and returns from the first that applies. A question that fails
// is no error to the caller: the offer simply keeps what was learned before it.
FirmwareOffer ask_firmware(int fd, bool ata, const uint16_t (&identify)[256], bool scsi)
{
    FirmwareOffer offer{};
    if (ioctl(fd, NVME_IOCTL_ID) > 0) {
        struct alignas(4096) Answer {
            NvmeIdentifyController c;
        };
        auto a = std::make_unique<Answer>();
        if (nvme_admin(fd, nvme_identify, 0, 0x01, 0, &a->c, sizeof a->c, question_timeout_ms).result != 0) return offer;
        decode_nvme_offer(a->c, sizeof a->c, offer);
        // The sanitize log is asked for only when the controller offers a sanitize; if the log
        // cannot be read, the offer stands as decoded.
        if (offer.actions & (fw_bit(fw_nvme_sanitize_crypto) | fw_bit(fw_nvme_sanitize_block) |
                             fw_bit(fw_nvme_sanitize_overwrite))) {
            auto b = std::make_unique<SanitizeLogBuffer>();
            // Log page 81h; the dword count in the upper half is one less than wanted, so 127 asks
            // for 128 dwords, 512 bytes.
            if (nvme_admin(fd, nvme_get_log, 0xFFFFFFFF, 0x81 | (127u << 16), 0, &b->log, sizeof b->log,
                           question_timeout_ms)
                    .result == 0)
                apply_sanitize_log(b->log, sizeof b->log, offer);
        }
        return offer;
    }
    if (ata) {
        decode_ata_offer(identify, offer);
        if (identify[ata_sanitize_word] & 0x1000) {
            // Passing false only asks; firmware_exit_failure passes true to clear a failure.
            FirmwareStatus s = ata_sanitize_status(fd, false, question_timeout_ms);
            if (s.failure_mode) offer.failure_mode = true;
            // SANITIZE FREEZE LOCK holds until a power cycle.
            if (s.frozen) {
                offer.sanitize_frozen = true;
                // Only the sanitize bits go; a security erase found in the IDENTIFY words stays on
                // offer.
                offer.actions &= ~(fw_bit(fw_ata_sanitize_crypto) | fw_bit(fw_ata_sanitize_block) |
                                   fw_bit(fw_ata_sanitize_overwrite));
            }
        }
        return offer;
    }
    if (!scsi) return offer;
    // The same service actions that start_scsi later sends, so each is asked about under the code
    // it would run with.
    const struct {
        uint8_t service_action;
        FirmwareAction action;
    } actions[] = {{0x01, fw_scsi_sanitize_overwrite}, {0x02, fw_scsi_sanitize_block}, {0x03, fw_scsi_sanitize_crypto}};
    for (auto a : actions)
        if (scsi_supported(fd, a.service_action)) offer.actions |= fw_bit(a.action);
    // The family is set only when at least one action is supported.
    if (offer.actions) offer.family = fw_scsi;
    return offer;
}

FirmwareOffer firmware_offer(uint8_t bios_drive)
{
    // Drive 80h is disk 0 and 82h is disk 2. The subtraction is done in int so that a number below
    // 80h turns negative and gets an empty offer.
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= disk_identity_count) return FirmwareOffer{};
    return disk_identity[d].firmware;
}
