/*
 * Probes the disks one after another through a single scratch record, keeping only a geometry
 * summary of each in drive_table.
 */
#include "session/drive_survey.h"

void fill_drive_summary(DriveSummary& d, const DriveRecord& r)
{
    d.cylinders = r.access_mode == -1 ? 0 : int64_t(r.cylinders);
    d.heads = r.heads;
    d.sectors_per_track = r.sectors_per_track;
    d.total_sectors = record_total_sectors(r);
    d.sector_factor = r.sector_factor;
}

void survey_drives()
{
    DriveRecord scratch{};
    // Both bounds matter: drive_count may exceed the table.
    for (int i = 0; i < session.drive_count && i < max_drives; ++i) {
        probe_drive(scratch, i);
        fill_drive_summary(drive_table[i], scratch);
    }
}
