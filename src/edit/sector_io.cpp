/*
 * Moves sectors between callers' memory and the disk by way of the shared transfer_buffer, whose
 * contents each call here overwrites. Writing goes in two full passes, all groups out and then all
 * groups back, with a sync between them.
 */
#include "edit/sector_io.h"

#include <cstring>

#include "drive/bios_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/disk_hold.h"
#include "platform/disk_sync.h"

int16_t read_one_sector(DriveRecord& r, uint64_t lba, uint32_t sector_bytes, uint8_t* into)
{
    // Zeroed first, so a failed read shows no stale sector.
    std::memset(transfer_buffer, 0, sector_bytes);
    int16_t status = read_sectors(r, lba, 1, transfer_buffer, transfer_buffer_size);
    std::memcpy(into, transfer_buffer, sector_bytes);
    return status;
}

WriteOutcome write_and_check(DriveRecord& r, uint64_t lba, uint32_t count, uint32_t sector_bytes,
                             const uint8_t* data)
{
    std::string why;
    // A refused hold returns before any sector is touched.
    if (disk_take_hold(uint8_t(r.bios_drive), why) != 0) return {WriteResult::not_held, 0, why};
    uint32_t per_request = transfer_buffer_size / sector_bytes;
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < per_request ? count - done : per_request;
        std::memcpy(transfer_buffer, data + size_t(done) * sector_bytes, size_t(n) * sector_bytes);
        int16_t status = write_sectors(r, lba + done, uint8_t(n), 0);
        // Groups already sent stay on the disk, so a failed outcome may mean a partial write.
        if (status != disk_ok) return {WriteResult::failed, status, {}};
        done += n;
    }
    if (uint8_t status = disk_sync(uint8_t(r.bios_drive)); status != 0)
        return {WriteResult::failed, int16_t(status), {}};
    for (uint32_t done = 0; done < count;) {
        uint32_t n = count - done < per_request ? count - done : per_request;
        // The buffer still holds data just written; without clearing it, a read that delivered
        // nothing could compare as equal.
        std::memset(transfer_buffer, 0, size_t(n) * sector_bytes);
        int16_t status = read_sectors(r, lba + done, uint8_t(n), transfer_buffer, transfer_buffer_size);
        if (status != disk_ok) return {WriteResult::failed, status, {}};
        if (std::memcmp(transfer_buffer, data + size_t(done) * sector_bytes, size_t(n) * sector_bytes) != 0)
            return {WriteResult::differs, 0, {}};
        done += n;
    }
    return {WriteResult::written, disk_ok, {}};
}
