// What the boot image tells the program of where a save ends up, and the
// program's account of the run for the screen that follows it.
#pragma once
#include <cstdint>

enum SaveMedium {
    save_beside_program,    // not started by the boot image: the program's directory, as always
    save_on_stick,          // the boot stick's FAT partition, written synchronously
    save_read_only,         // the stick is write-protected: nothing can be kept
    save_nowhere,           // a CD: memory, lost at power-off
    save_no_fat,            // the stick, but not its FAT partition: memory, lost at power-off
};
SaveMedium save_medium();

// A wipe of `bios_drive` ended: every pass ran (`completed`) or it was
// stopped; its report and, with it, its certificate were kept (`kept`), or
// the report alone (`report_only`).
void note_wipe_end(uint8_t bios_drive, bool completed, bool kept, bool report_only);

// On the boot image the main screen offers a key that looks for disks again,
// for one that came up after the program started.
bool disk_rescan_offered();
// Closes every disk and lists the machine's disks afresh, as at start.
void disk_rescan();
