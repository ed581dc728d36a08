// The Linux machine's name, time zone, firmware identity and disk paths.
#include "platform/host.h"

#include <unistd.h>

#include <ctime>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/config_file.h"
#include "platform/linux/sys_file.h"

// Answers for the host out of the C library, the loaded configuration, sysfs and the tables of
// opened and identified disks; nothing is kept here between calls. A BIOS drive number becomes a
// table index by taking off 80h and checking the range, so a drive outside the table gets an empty
// string or false. The host name, disk paths and DMI fields pass through printable before they are
// handed out.
LocalTime local_time_now()
{
    time_t t = std::time(nullptr);
    struct tm tm{};
    localtime_r(&t, &tm);
    return LocalTime{DosDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                                 uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)},
                     int32_t(tm.tm_gmtoff / 60)};
}

std::string host_name()
{
    if (!loaded_config().host.empty()) return printable(loaded_config().host);
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so a name cut at that length still ends in
    // a zero.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return printable(name);
}

std::string disk_location(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= linux_disk_count()) return {};
    return printable(linux_disk(d).path);
}

std::string config_value(const char* key) { return config_field(loaded_config(), key ? key : ""); }

bool disk_is_image(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    return d >= 0 && d < linux_disk_count() && !linux_disk(d).block_device;
}

std::string disk_unit_serial(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    // The bound is the identity table's own count, which stops at 8 entries.
    if (d < 0 || d >= disk_identity_count || !disk_identity[d].scsi) return {};
    return disk_identity[d].unit_serial;
}

namespace {

// One DMI field of /sys/class/dmi/id, its line end and padding gone; the
// serial number is readable by root alone.
std::string dmi_field(const char* name)
{
    std::string text;
    if (!read_small_file(std::string("/sys/class/dmi/id/") + name, text)) return {};
    size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    // For "  ABC \n" the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3
    // characters stay.
    return printable(text.substr(first, text.find_last_not_of(" \t\n") - first + 1));
}

}

HostIdentity host_identity() { return {dmi_field("sys_vendor"), dmi_field("product_name"), dmi_field("product_serial")}; }
