// The boot image's key to look for disks again: a disk that came up after
// the program started is offered without starting it again.
#include "platform/boot.h"

#include <string>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/boot_image.h"

bool disk_rescan_offered() { return boot_image(); }

void disk_rescan()
{
    std::string error;
    // The listing as at start; a disk that cannot be opened is told on leaving.
    if (linux_disks_reopen(error) == 0) linux_identify_disks();
}
