// Capacity the wipe cannot reach: sectors an ATA disk hides behind a host
// protected area or a device configuration overlay, and an NVMe
// controller's capacity outside the namespace that is the disk. Asked once
// at start-up, after the identification, with read-only commands only.
#pragma once
#include <cstdint>
#include <string>

struct HiddenArea {
    uint64_t reported;          // sectors IDENTIFY reports; 0 when not asked
    uint64_t native;            // READ NATIVE MAX ADDRESS + 1; 0 when not known
    uint64_t overlay;           // the overlay's maximum LBA + 1; 0 when not known
    uint64_t other_namespaces;  // NVMe, in the disk's sectors
    uint64_t unallocated;       // NVMe, in the disk's sectors
    bool nvme;                  // an NVMe namespace
    bool nvme_asked;            // whose controller answered the questions
};

// By BIOS disk index, all zero until find_hidden_areas fills them.
extern HiddenArea hidden_areas[8];

// Asks the disks matched to ATA positions for their native and overlay
// maximum, where their IDENTIFY block says they take the command, and the
// machine for the first `disk_count` disks' capacity outside them. A
// position that does not answer costs at most about 40 ms a command.
void find_hidden_areas(int disk_count);

// The hidden area of disk `index`; all zero for an index without one.
const HiddenArea& hidden_area_for(int index);

// Sectors behind the host protected area, behind the overlay, and in all.
uint64_t hpa_sectors(const HiddenArea& h);
uint64_t dco_sectors(const HiddenArea& h);
uint64_t hidden_sectors(const HiddenArea& h);
// What hides them: "HPA", "DCO", "HPA, DCO", "NVMe: other namespaces",
// "NVMe: unallocated", "NVMe: other namespaces, unallocated"; empty for none.
std::string hidden_kind(const HiddenArea& h);
// "976 sectors (HPA), not overwritten", as the report, the certificate and
// the line on leaving tell it; empty when nothing is hidden.
std::string hidden_area_text(const HiddenArea& h);

// ---- the answers, decoded ----

// Sectors an IDENTIFY block reports: words 100-103 when it takes 48-bit
// addresses and they hold a count, else words 60-61; 0 for no block.
uint64_t reported_sectors(const uint16_t* identify);
// Sectors a DEVICE CONFIGURATION IDENTIFY block allows: words 3-6 + 1. 0
// when the block fails its integrity word or its LBA needs more than 48 bits.
uint64_t overlay_sectors(const uint16_t* block);
// Sectors from READ NATIVE MAX ADDRESS's LBA registers (low byte first,
// three for the 28-bit command with bits 27-24 in the device register's low
// nibble, six for EXT): the address + 1.
uint64_t native_sectors(const uint8_t (&lba)[6], uint8_t device, bool ext);
