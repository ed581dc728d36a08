// Bytes of a disk image past its last whole sector: no sector request
// reaches them, so whatever reads or writes a disk by sectors must say so
// rather than claim the whole disk.
#pragma once
#include <cstdint>

// 0 for a device and for an image of whole sectors.
uint64_t disk_tail_bytes(uint8_t bios_drive);
