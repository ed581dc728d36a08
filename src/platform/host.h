// What the machine knows of itself beyond DOS: its name, its time zone,
// where a disk lives and a SCSI disk's whole serial number.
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
// True when BIOS disk `bios_drive` is a disk image file rather than a device.
bool disk_is_image(uint8_t bios_drive);
// The machine itself, where its firmware tells it (DMI): maker, model and
// serial number, UTF-8; each empty where it cannot be read.
struct HostIdentity {
    std::string maker, model, serial;
};
HostIdentity host_identity();
// A value of the machine's configuration (VELQOR.CFG beside the program on
// the Linux machine): "host", "timezone", "organisation", "location",
// "operator" or "customer"; empty when it gives none.
std::string config_value(const char* key);
// The whole unit serial number a SCSI disk gave (its VPD page 80h), of
// which the INQUIRY slot holds only the first 12 characters; empty for
// any other disk.
std::string disk_unit_serial(uint8_t bios_drive);
