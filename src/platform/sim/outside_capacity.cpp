// The simulated PC's NVMe disks: what each disk says lies outside it.
#include "platform/outside_capacity.h"

#include "platform/sim/sim.h"

OutsideCapacity outside_capacity(uint8_t bios_drive)
{
    size_t d = size_t(bios_drive) - 0x80;
    if (bios_drive < 0x80 || d >= sim.disks.size()) return OutsideCapacity{0, 0, false, false};
    const SimDisk& disk = sim.disks[d];
    return OutsideCapacity{disk.other_namespaces, disk.unallocated, disk.nvme, disk.nvme};
}
