// Disks opened for viewing, the hold a write takes, and flushing one disk.
#include "platform/disk_hold.h"
#include "platform/disk_sync.h"

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"

// Each call finds its disk by BIOS drive number, 80h the first, in the shared table of open disks.
bool disk_viewing_only(uint8_t drive)
{
    LinuxDisk* d = linux_disk_for(drive);
    return d && d->viewing;
}

// The obstacle was noted at opening, so an empty notice doesn't promise that the hold will
// succeed.
std::string disk_hold_notice(uint8_t drive)
{
    LinuxDisk* d = linux_disk_for(drive);
    return d && d->viewing ? d->hold_notice : std::string();
}

uint8_t disk_take_hold(uint8_t drive, std::string& why)
{
    LinuxDisk* d = linux_disk_for(drive);
    if (!d) {
        why = "no such disk";
        return 0x01;
    }
    // A disk already held succeeds at once; a refused one stays open for viewing.
    if (!linux_disk_take_hold(*d, why)) return 0x03;
    return 0;
}

uint8_t disk_sync(uint8_t drive)
{
    LinuxDisk* d = linux_disk_for(drive);
    if (!d) return 0x01;
    int err = linux_disk_flush(*d);
    // A failed flush is remembered, so later calls fail too; EIO gives CCh.
    return err ? disk_status_for_errno(err, true) : 0;
}
