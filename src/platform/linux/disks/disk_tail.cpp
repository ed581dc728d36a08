/*
 * Looks up a drive's tail bytes, giving 0 when no disk answers.
 */
#include "platform/disk_tail.h"

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"

uint64_t disk_tail_bytes(uint8_t bios_drive)
{
    const LinuxDisk* d = linux_disk_for(bios_drive);
    return d ? d->tail_bytes : 0;
}
