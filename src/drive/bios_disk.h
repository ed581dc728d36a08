// One request to write or verify n sectors by linear sector number, as
// exactly one BIOS request. -1 is success; any other value is the BIOS
// status byte (BBh counts as success on the extended requests only).
#pragma once
#include <cstdint>

#include "drive/drive_record.h"

constexpr int16_t disk_ok = -1;

// Data from transfer_buffer, block_offset 512-byte units from its start.
int16_t write_sectors(DriveRecord& r, uint64_t lba, uint8_t count, uint16_t block_offset);
int16_t verify_sectors(DriveRecord& r, uint64_t lba, uint8_t count);
// Data into `into`, a block of `size` bytes that holds them; 42h, or 02h
// over CHS.
int16_t read_sectors(DriveRecord& r, uint64_t lba, uint8_t count, uint8_t* into, uint32_t size);
