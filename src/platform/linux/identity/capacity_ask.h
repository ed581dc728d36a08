// What a disk answered the capacity questions at start-up: the ATA task
// file after READ NATIVE MAX ADDRESS (EXT), the DEVICE CONFIGURATION
// IDENTIFY block, and an NVMe controller's capacity outside the namespace.
// The emulated ATA channels present the first two to the program; nothing
// is ever asked of the disk again.
#pragma once
#include <cstdint>

#include "platform/linux/identity/capacity_decode.h"

struct DiskCapacity {
    AtaRegisters native;            // READ NATIVE MAX ADDRESS (F8h)
    AtaRegisters native_ext;        // READ NATIVE MAX ADDRESS EXT (27h)
    bool overlay;                   // overlay_words holds an answer
    uint16_t overlay_words[256];    // DEVICE CONFIGURATION IDENTIFY, as the data register delivers it
    uint64_t other_namespaces;      // NVMe, in the namespace's sectors
    uint64_t unallocated;
    bool nvme;                      // an NVMe namespace
    bool nvme_answered;             // whose controller answered every question
};

// Asks the disk on `fd`, read-only: an NVMe controller for its capacity
// outside the namespace; an ATA disk whose IDENTIFY words are `identify`
// for what those words say it takes. Each command waits at most 250 ms.
void ask_capacity(int fd, bool ata, const uint16_t (&identify)[256], DiskCapacity& c);
