// Sectors in and out of the disk open in the editor, through the drive
// layer, one native sector at a time.
#pragma once
#include <cstdint>
#include <string>

#include "drive/drive_record.h"

// disk_ok, or the BIOS status. `into` holds a sector.
int16_t read_one_sector(DriveRecord& r, uint64_t lba, uint32_t sector_bytes, uint8_t* into);

enum class WriteResult { written, not_held, failed, differs };
struct WriteOutcome {
    WriteResult result;
    int16_t status;         // of the failed request
    std::string why;        // not_held: why the hold was refused (ASCII)
};
// Takes the hold on the disk when it is only viewed, writes `count`
// sectors at `lba` from `data`, makes them durable and reads them back
// to compare.
WriteOutcome write_and_check(DriveRecord& r, uint64_t lba, uint32_t count, uint32_t sector_bytes,
                             const uint8_t* data);
