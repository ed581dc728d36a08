/*
 * Answers questions about the machine from fields a test sets in sim: its time, name, identity and
 * configuration, and where its disks are. Lookups by drive or key only read the maps, and a
 * missing entry gives an empty string.
 */
#include "platform/host.h"

#include <ctime>

#include "platform/sim/sim.h"

LocalTime local_time_now()
{
    // The offset goes in before gmtime_r, so the time zone of the computer running the tests plays
    // no part: 120 minutes adds 7200 seconds.
    time_t t = time_t(sim.clock + int64_t(sim.utc_offset_minutes) * 60);
    struct tm tm{};
    gmtime_r(&t, &tm);
    return LocalTime{DosDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                                 uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)},
                     sim.utc_offset_minutes};
}

std::string host_name() { return sim.host_name; }

std::string disk_location(uint8_t bios_drive)
{
    auto it = sim.disk_locations.find(bios_drive);
    return it == sim.disk_locations.end() ? std::string() : it->second;
}

std::string disk_unit_serial(uint8_t bios_drive)
{
    auto it = sim.disk_unit_serials.find(bios_drive);
    return it == sim.disk_unit_serials.end() ? std::string() : it->second;
}

bool disk_is_image(uint8_t bios_drive) { return sim.image_disks.count(bios_drive) != 0; }

HostIdentity host_identity() { return sim.host_identity; }

std::string config_value(const char* key)
{
    auto it = sim.config.find(key ? key : "");
    return it == sim.config.end() ? std::string() : it->second;
}
