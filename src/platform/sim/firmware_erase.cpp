// The simulated PC's disks erasing themselves: each erase runs for a
// number of polls, then leaves the contents its SimFirmware says.
#include "platform/firmware_erase.h"

#include <vector>

#include "platform/sim/sim.h"

namespace {

// Value-initialised first, so progress, password and failure flags are clear unless the caller
// sets them afterwards.
FirmwareStatus status_of(FirmwareState state, uint32_t device_status = 0)
{
    FirmwareStatus s{};
    s.state = state;
    s.device_status = device_status;
    return s;
}

// Whatever is neither a format nor a security erase counts as a sanitize. Only those report
// progress and can leave the disk in failure mode.
bool is_sanitize(FirmwareAction a)
{
    return a != fw_nvme_format_user_data && a != fw_nvme_format_crypto && a != fw_ata_security_erase &&
           a != fw_ata_security_erase_enhanced;
}

bool is_security_erase(FirmwareAction a) { return a == fw_ata_security_erase || a == fw_ata_security_erase_enhanced; }

void erase_contents(SimDisk& d)
{
    const SimFirmware& f = d.firmware;
    if (f.fill == -2) return;
    std::vector<uint8_t> sector(d.bytes_per_sector);
    // A fixed seed makes the random fill the same on every run, so tests can repeat it. Untouched
    // sectors are skipped before a byte is drawn and do not advance the sequence.
    uint32_t state = 0x2545F491;
    for (uint64_t s = 0; s < d.sectors; ++s) {
        if (f.untouched.count(s)) continue;
        for (uint8_t& b : sector) {
            if (f.fill >= 0) {
                b = uint8_t(f.fill);
            } else {
                state = state * 1103515245u + 12345u;
                b = uint8_t(state >> 16);
            }
        }
        sim_store_sectors(d, s, 1, sector.data());
    }
}

}

FirmwareOffer firmware_offer(uint8_t bios_drive)
{
    SimDisk* d = sim_disk_for(bios_drive);
    return d ? d->firmware.offer : FirmwareOffer{};
}

// An action the disk does not offer fails without being recorded. An offered one goes into started
// even when start_status then refuses it.
FirmwareStatus firmware_start(uint8_t bios_drive, FirmwareAction action)
{
    SimDisk* d = sim_disk_for(bios_drive);
    if (!d || !(d->firmware.offer.actions & fw_bit(action))) return status_of(fw_failed, 0xFFFFFFFF);
    SimFirmware& f = d->firmware;
    f.started.push_back(action);
    // Set before the refusal is looked at, so a security erase that is refused still reports its
    // password left on the disk.
    if (is_security_erase(action)) f.password_set = true;
    if (f.start_status) {
        FirmwareStatus s = status_of(fw_failed, f.start_status);
        s.password_left = f.password_set;
        return s;
    }
    f.running = true;
    f.action = action;
    f.polled = 0;
    return status_of(fw_running);
}

FirmwareStatus firmware_poll(uint8_t bios_drive)
{
    SimDisk* d = sim_disk_for(bios_drive);
    if (!d || !d->firmware.running) return status_of(fw_idle);
    SimFirmware& f = d->firmware;
    ++f.polled;
    // The poll that reaches polls ends the erase: with polls 3, two answer running and the third
    // ends it. With 0 or 1 the first poll ends it.
    if (f.polled < f.polls) {
        FirmwareStatus s = status_of(fw_running);
        s.progress_known = f.progress_known && is_sanitize(f.action);
        // Progress is in 65536ths: with polls 3 it reads 21845, then 43690. Since polled is below
        // polls here, the result stays under 65536 and fits 16 bits.
        if (s.progress_known) s.progress = uint16_t(65536ull * uint64_t(f.polled) / uint64_t(f.polls));
        return s;
    }
    f.running = false;
    // A failed erase leaves the contents as they were, and a security erase's password in place.
    if (f.fail_status) {
        FirmwareStatus s = status_of(fw_failed, f.fail_status);
        s.failure_mode = f.failure_mode = is_sanitize(f.action);
        s.password_left = f.password_set;
        return s;
    }
    erase_contents(*d);
    // A security erase that ends well removes the password with the data.
    if (is_security_erase(f.action)) f.password_set = false;
    return status_of(fw_done);
}

// The attempt is counted even when exit_failure_fails makes it fail, and failure_mode then stays
// set.
bool firmware_exit_failure(uint8_t bios_drive)
{
    SimDisk* d = sim_disk_for(bios_drive);
    if (!d) return false;
    ++d->firmware.exits;
    if (d->firmware.exit_failure_fails) return false;
    d->firmware.failure_mode = false;
    return true;
}

// Like firmware_exit_failure, counts the attempt first; on failure password_set stays as it was.
bool firmware_clear_password(uint8_t bios_drive)
{
    SimDisk* d = sim_disk_for(bios_drive);
    if (!d) return false;
    ++d->firmware.password_clears;
    if (d->firmware.clear_password_fails) return false;
    d->firmware.password_set = false;
    return true;
}
