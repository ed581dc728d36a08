// Disks opened for viewing on the simulated PC: a test says what stands in
// the way of the hold.
#include "platform/disk_hold.h"
#include "platform/disk_sync.h"

#include "platform/sim/sim.h"

bool disk_viewing_only(uint8_t drive)
{
    SimDisk* d = sim_disk_for(drive);
    return d && d->viewing;
}

std::string disk_hold_notice(uint8_t drive)
{
    SimDisk* d = sim_disk_for(drive);
    return d && d->viewing ? d->hold_notice : std::string();
}

uint8_t disk_take_hold(uint8_t drive, std::string& why)
{
    SimDisk* d = sim_disk_for(drive);
    if (!d) {
        why = "no such disk";
        return 0x01;
    }
    if (!d->viewing) return 0;
    if (!d->hold_refusal.empty()) {
        why = d->hold_refusal;
        return 0x03;
    }
    d->viewing = false;
    d->hold_notice.clear();
    return 0;
}

uint8_t disk_sync(uint8_t drive)
{
    SimDisk* d = sim_disk_for(drive);
    if (!d) return 0x01;
    ++d->syncs;
    return d->sync_status;
}
