/*
 * Gives a simulated disk's tail bytes, or zero for no disk.
 */
#include "platform/disk_tail.h"

#include "platform/sim/sim.h"

uint64_t disk_tail_bytes(uint8_t bios_drive)
{
    const SimDisk* d = sim_disk_for(bios_drive);
    return d ? d->tail_bytes : 0;
}
