// What the machine knows of itself beyond DOS: its name, its time zone,
// and where a disk lives.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dos.h"

struct LocalTime {
    DosDateTime at;
    int32_t utc_offset_minutes;     // east of UTC positive
};

// Now, in local time, with the zone's offset at this instant.
LocalTime local_time_now();
// The machine's host name, UTF-8; empty when it has none. A name the
// machine's configuration gives comes first.
std::string host_name();
// A value of the machine's configuration (VELQOR.CFG beside the program on
// the Linux machine): "host", "timezone", "organisation", "location",
// "operator" or "customer"; empty when it gives none.
std::string config_value(const char* key);
// Where the machine finds BIOS disk `bios_drive`: a device or image path,
// UTF-8; empty where disks have no such name.
std::string disk_location(uint8_t bios_drive);
