// Erasing a whole disk through its own firmware: what each disk offers
// (asked read-only at start-up) and the commands that start an erase, tell
// how far it is, and clear what a failed one leaves. Both machines answer
// them; nothing above the platform knows how a disk is reached.
#pragma once
#include <cstdint>

// One bit of FirmwareOffer::actions each.
enum FirmwareAction : uint8_t {
    fw_nvme_sanitize_crypto,
    fw_nvme_sanitize_block,
    fw_nvme_sanitize_overwrite,
    fw_nvme_format_user_data,       // Format NVM, secure erase setting 1
    fw_nvme_format_crypto,          // Format NVM, secure erase setting 2
    fw_ata_sanitize_crypto,
    fw_ata_sanitize_block,
    fw_ata_sanitize_overwrite,
    fw_ata_security_erase,
    fw_ata_security_erase_enhanced,
    fw_scsi_sanitize_crypto,
    fw_scsi_sanitize_block,
    fw_scsi_sanitize_overwrite,
    fw_action_count,
};

constexpr uint32_t fw_bit(FirmwareAction a) { return uint32_t(1) << a; }

enum FirmwareFamily : uint8_t { fw_none, fw_nvme, fw_ata, fw_scsi };

struct FirmwareOffer {
    FirmwareFamily family;
    uint32_t actions;               // fw_bit of every action the disk takes now
    // NVMe: a format reaches every namespace of the controller (FNA bit 0,
    // or bit 1 for a secure erase); a sanitize always does.
    bool format_all_namespaces;
    // ATA security feature set (IDENTIFY word 128), for what is not offered and why.
    bool security_supported, security_enabled, security_locked, security_frozen;
    // ATA SANITIZE feature set, frozen by SANITIZE FREEZE LOCK.
    bool sanitize_frozen;
    // A failed sanitize left the device in its failure mode; the exit is
    // offered then and only then.
    bool failure_mode;
    // Minutes the device says an action takes; 0: no estimate.
    uint32_t minutes[fw_action_count];
};

// All zero for a disk that offers nothing: an image file, a loop device, a
// disk that answered no question.
FirmwareOffer firmware_offer(uint8_t bios_drive);

// The password a security erase sets, and the only one the program ever
// sets: 32 bytes, these characters then zeros.
constexpr char fw_security_password[] = "VELQOR";

enum FirmwareState : uint8_t {
    fw_idle,            // nothing started
    fw_running,
    fw_done,            // the device says it ended well
    fw_failed,          // the device says it failed, or a command was refused
};

struct FirmwareStatus {
    FirmwareState state;
    bool progress_known;        // progress is the device's own
    uint16_t progress;          // of 65536, when known
    // The device's own status, for the report: NVMe status field or SSTAT,
    // ATA status and error registers, SCSI sense key, ASC and ASCQ.
    uint32_t device_status;
    bool failure_mode;          // a failed sanitize wants its exit
    bool password_left;         // ATA: the security password is still set
    bool frozen;                // ATA: SANITIZE FREEZE LOCK is in force
};

// Starts `action` on the disk. A sanitize is started in the background (it
// returns at once); a security erase or a format runs on a thread of the
// machine until the device answers, with a timeout never shorter than twice
// its estimate. fw_running when it started; otherwise fw_failed with the
// device's status.
FirmwareStatus firmware_start(uint8_t bios_drive, FirmwareAction action);
// Where the started erase is: asks the device (sanitize status) or the thread.
FirmwareStatus firmware_poll(uint8_t bios_drive);
// Leaves the failure mode of a failed sanitize (NVMe Exit Failure Mode,
// ATA clear sanitize operation failed, SCSI EXIT FAILURE MODE). True when
// the device took it.
bool firmware_exit_failure(uint8_t bios_drive);
// Removes the password a failed security erase left: unlock, then disable
// password, with fw_security_password. True when the disk has none after.
bool firmware_clear_password(uint8_t bios_drive);
