/*
 * Answers the boot calls from the shared simulation state, where wipe ends and rescans are also
 * recorded.
 */
#include "platform/boot.h"

#include "platform/sim/sim.h"

SaveMedium save_medium() { return sim.save_medium; }

void note_wipe_end(uint8_t bios_drive, bool completed, bool kept, bool report_only)
{
    sim.wipe_ends.push_back({bios_drive, completed, kept, report_only});
}

bool disk_rescan_offered() { return sim.rescan_offered; }
void disk_rescan()
{
    ++sim.rescans;
    // Appended at the end, so disks already present keep their drive numbers.
    for (SimDisk& d : sim.disks_on_rescan) sim.disks.push_back(std::move(d));
    sim.disks_on_rescan.clear();
}
