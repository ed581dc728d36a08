// The Linux machine's side of the firmware erase: what it asks each disk at
// start-up, and the wait for a command still running when the program ends.
#pragma once
#include <cstdint>

#include "platform/firmware_erase.h"

// Asks the disk on `fd`, read-only: NVMe Identify Controller and the
// sanitize status log; an ATA disk whose IDENTIFY words are `identify`
// for its sanitize status; a SCSI disk which SANITIZE service actions it
// takes. Each command waits at most 250 ms.
FirmwareOffer ask_firmware(int fd, bool ata, const uint16_t (&identify)[256], bool scsi);

// A security erase or a format still running on the machine's thread is
// waited for (the disk must not be closed under it), telling on standard
// error what is awaited and how it ended; a sanitize running in the device
// is named as going on there. Called once the terminal is given back.
void linux_firmware_settle();
