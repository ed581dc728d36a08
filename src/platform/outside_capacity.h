// Capacity of a disk's device that lies outside the disk the BIOS numbers:
// on an NVMe controller, the namespaces other than the one being the disk
// and the capacity no namespace holds yet. No task-file command reaches it,
// so the machine answers it from what it learned of the controller.
#pragma once
#include <cstdint>

struct OutsideCapacity {
    uint64_t other_namespaces;  // in the disk's own sectors
    uint64_t unallocated;       // in the disk's own sectors
    bool nvme;                  // the disk is an NVMe namespace
    bool answered;              // and its controller answered the questions
};

// All zero for a disk that is no NVMe namespace; only the flags set for one
// with nothing outside it.
OutsideCapacity outside_capacity(uint8_t bios_drive);
