// What the Linux machine learned of its disks' identity, presented through
// the emulated ATA channels, CMOS and ASPI manager.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/firmware_erase.h"
#include "platform/linux/identity/capacity_ask.h"

struct DiskIdentity {
    bool ata;                   // identify holds the disk's answer
    uint16_t identify[256];     // IDENTIFY DEVICE words, or all zero
    bool scsi;                  // inquiry holds the disk's answer
    uint8_t inquiry[48];        // standard INQUIRY data, unit serial in 36-47
    std::string unit_serial;    // the whole unit serial number (VPD 80h), when scsi
    DiskCapacity capacity;      // what lies beyond the reported capacity
    FirmwareOffer firmware;     // the erase its own firmware offers
};

// One entry per disk, index 0 being BIOS drive 80h. The channels answer
// for entries 0 to 3 (all-zero words when not ata); the ASPI manager for
// every entry that is scsi.
extern DiskIdentity disk_identity[8];
extern int disk_identity_count;

// Asks every disk once (ATA, NVMe, SCSI pass-through), after the disks are
// open. Only identification and capacity reads are sent; a disk that has
// not answered within half a second is left without identification (or
// without its capacity answers, when only those were late). The start-up
// survey (machine/disk_survey.cpp) does it, above every room it asks.
void linux_identify_disks();
// True when some disk answered a SCSI INQUIRY: SCSIMGR$ then opens.
bool linux_aspi_present();

// The identification questions to the disk on `fd`, BIOS disk `index`:
// NVMe Identify Controller, or SCSI INQUIRY, ATA IDENTIFY DEVICE (disks
// 80h-83h only) and the unit serial number. A question that timed out, or
// `abandoned` set, ends them; `id` keeps what came before.
void identify_disk(int fd, int index, const std::atomic<bool>& abandoned, DiskIdentity& id);
