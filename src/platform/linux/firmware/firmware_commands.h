// The commands of a firmware erase, each built here with its own timeout
// and sent through the transport room: what a disk offers, asked at
// start-up, and the commands that start, follow and end an erase.
#pragma once
#include <cstdint>

#include "platform/firmware_erase.h"

// Asks the disk on `fd`, read-only: NVMe Identify Controller and the
// sanitize status log; an ATA disk whose IDENTIFY words are `identify`
// for its sanitize status; a SCSI disk which SANITIZE service actions it
// takes. Each command waits at most 250 ms.
FirmwareOffer ask_firmware(int fd, bool ata, const uint16_t (&identify)[256], bool scsi);

// The sanitize status while an erase runs, fw_failed with the device's
// status when it cannot be had. `clear` (ATA) leaves Sanitize Failure Mode.
FirmwareStatus nvme_sanitize_status(int fd);
FirmwareStatus ata_sanitize_status(int fd, bool clear);
FirmwareStatus scsi_sanitize_status(int fd);

// A sanitize started in the device, which then goes on by itself:
// fw_running once accepted, fw_failed with the device's status otherwise.
FirmwareStatus nvme_sanitize_start(int fd, FirmwareAction a);
FirmwareStatus ata_sanitize_start(int fd, FirmwareAction a);
FirmwareStatus scsi_sanitize_start(int fd, FirmwareAction a);
// Sanitize Failure Mode left (ATA: by the status command above).
bool nvme_sanitize_exit_failure(int fd);
bool scsi_sanitize_exit_failure(int fd);

// Format NVM's dword 10 for namespace `nsid` with secure erase setting
// `ses`, keeping its LBA format, metadata setting and protection. False
// when the namespace did not say them.
bool nvme_format_dword(int fd, uint32_t nsid, uint32_t ses, uint32_t& cdw10);
// Format NVM, returning at its end: fw_done or fw_failed. `minutes` is the
// controller's estimate, 0 for none; it is given twice that, and at least
// four hours.
FirmwareStatus nvme_format(int fd, uint32_t nsid, uint32_t cdw10, uint32_t minutes);

// The ATA security commands, each with fw_security_password as the user
// password: fw_done, or fw_failed with the status and error registers.
FirmwareStatus ata_security_set_password(int fd);
FirmwareStatus ata_security_erase_prepare(int fd);
// Returns at the erase's end, given time as nvme_format is.
FirmwareStatus ata_security_erase(int fd, bool enhanced, uint32_t minutes);
FirmwareStatus ata_security_unlock(int fd);
FirmwareStatus ata_security_disable(int fd);
