// The Linux machine's NVMe disks: what each controller said lies outside
// the namespace, at start-up.
#include "platform/outside_capacity.h"

#include "platform/linux/identity/identify.h"

OutsideCapacity outside_capacity(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= disk_identity_count) return OutsideCapacity{0, 0, false, false};
    const DiskCapacity& c = disk_identity[d].capacity;
    return OutsideCapacity{c.other_namespaces, c.unallocated, c.nvme, c.nvme_answered};
}
