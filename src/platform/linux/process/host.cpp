// The Linux machine's name, time zone and disk paths.
#include "platform/host.h"

#include <unistd.h>

#include <ctime>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/config_file.h"

LocalTime local_time_now()
{
    time_t t = std::time(nullptr);
    struct tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0. The offset turns from seconds into minutes,
    // 7200 giving 120, and is negative west of Greenwich.
    return LocalTime{DosDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                                 uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)},
                     int32_t(tm.tm_gmtoff / 60)};
}

std::string host_name()
{
    if (!loaded_config().host.empty()) return printable(loaded_config().host);
    char name[256] = {};
    // The byte held back stays zero, so a name cut short is still terminated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return printable(name);
}

std::string disk_location(uint8_t bios_drive)
{
    // Drive 0x80 is disk 0 and 0x81 disk 1; anything lower turns negative and is refused.
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= linux_disk_count()) return {};
    return printable(linux_disk(d).path);
}

std::string config_value(const char* key) { return config_field(loaded_config(), key ? key : ""); }
