// Lines the program tells on leaving, kept until the terminal is given back.
#include "platform/leave_notice.h"

#include <cstdio>

#include "platform/linux/machine/leave_notice.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"
#include "platform/linux/process/pass_notice.h"

namespace {

// Grows with each notice and is not emptied by reading it: linux_leave_notices hands out a copy.
std::string notices;

}

void leave_notice(uint8_t bios_drive, const char* text)
{
    int d = int(bios_drive) - 0x80;
    // A drive outside the disk table is still told, under the word "disk"; 81h is index 1 and
    // prints its path with "81h" behind it.
    std::string disk = d >= 0 && d < linux_disk_count() ? printable(linux_disk(d).path) : std::string("disk");
    char drive[8];
    std::snprintf(drive, sizeof drive, "%02Xh", unsigned(bios_drive));
    notices += program_message(disk + " (" + drive + "): " + printable(text)) + "\n";
}

std::string linux_leave_notices() { return notices; }

void leave_notice_session_complete(uint8_t bios_drive) { pass_notice_complete(bios_drive); }
