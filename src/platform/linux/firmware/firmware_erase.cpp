// The firmware erase's commands. A sanitize is started in the background
// and polled; a security erase or a format only returns at its end, so it
// runs on a thread of its own while the screen moves.
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/firmware_erase.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/firmware/firmware_commands.h"
#include "platform/linux/firmware/firmware_worker.h"

namespace {

// FFFFFFFFh is passed here when there is no device status to give: a refused start, no usable
// namespace format, or no thread.
FirmwareStatus failed(uint32_t device_status)
{
    FirmwareStatus s{};
    s.state = fw_failed;
    s.device_status = device_status;
    return s;
}

FirmwareStatus started()
{
    FirmwareStatus s{};
    s.state = fw_running;
    return s;
}

// Called on the worker thread as its last act. The result is stored before the flag, because
// firmware_poll takes the result as soon as it sees finished.
void finish(FirmwareStatus s)
{
    running.result = s;
    running.finished = true;
}

// The thread outlives the caller's frame, so the work must capture by value. No earlier thread may
// still be joinable in running.worker, as assigning over one ends the program. False means no
// thread could be created and the work never ran.
template <class F> bool start_worker(F work)
{
    try {
        running.worker = std::thread(work);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

FirmwareStatus start_nvme(int fd, FirmwareAction a, const FirmwareOffer& offer)
{
    // A format blocks until its end and goes to the worker; a sanitize returns once accepted and
    // is followed by asking the device. Dword 10 is built before the thread starts, so a namespace
    // that cannot be read fails at once with nothing erased.
    if (a == fw_nvme_format_user_data || a == fw_nvme_format_crypto) {
        int nsid = ioctl(fd, NVME_IOCTL_ID);
        uint32_t cdw10 = 0;
        if (nsid <= 0 || !nvme_format_dword(fd, uint32_t(nsid), a == fw_nvme_format_crypto ? 2 : 1, cdw10))
            return failed(0xFFFFFFFF);
        uint32_t minutes = offer.minutes[a];
        if (!start_worker([fd, nsid, cdw10, minutes] { finish(nvme_format(fd, uint32_t(nsid), cdw10, minutes)); }))
            return failed(0xFFFFFFFF);
        return started();
    }
    FirmwareStatus s = nvme_sanitize_start(fd, a);
    // The background flag makes firmware_poll ask the device instead of waiting for a worker's
    // result.
    if (s.state == fw_running) running.background = true;
    return s;
}

FirmwareStatus start_ata(int fd, FirmwareAction a, const FirmwareOffer& offer)
{
    if (a == fw_ata_security_erase || a == fw_ata_security_erase_enhanced) {
        // The device takes a security erase only with a password set, and the prepare command must
        // come directly before the erase. Once the password is accepted, each failure below sets
        // password_left, so the caller knows that firmware_clear_password is needed.
        FirmwareStatus set = ata_security_set_password(fd);
        if (set.state != fw_done) return set;
        FirmwareStatus prepare = ata_security_erase_prepare(fd);
        if (prepare.state != fw_done) {
            prepare.password_left = true;
            return prepare;
        }
        bool enhanced = a == fw_ata_security_erase_enhanced;
        uint32_t minutes = offer.minutes[a];
        bool begun = start_worker([fd, enhanced, minutes] {
            FirmwareStatus s = ata_security_erase(fd, enhanced, minutes);
            // A completed erase also removes the user password, so only a failed one leaves it
            // behind.
            if (s.state != fw_done) s.password_left = true;
            finish(s);
        });
        if (!begun) {
            FirmwareStatus s = failed(0xFFFFFFFF);
            s.password_left = true;
            return s;
        }
        return started();
    }
    FirmwareStatus s = ata_sanitize_start(fd, a);
    if (s.state == fw_running) running.background = true;
    return s;
}

FirmwareStatus start_scsi(int fd, FirmwareAction a)
{
    FirmwareStatus s = scsi_sanitize_start(fd, a);
    if (s.state == fw_running) running.background = true;
    return s;
}

}

// An erase is refused while running.fd is 0 or more, so one runs at a time over all drives. The
// call returns fw_running once the erase is under way; a failure can also come later, through
// firmware_poll.
FirmwareStatus firmware_start(uint8_t bios_drive, FirmwareAction action)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    FirmwareOffer offer = firmware_offer(bios_drive);
    if (!disk || !disk->block_device || !(offer.actions & fw_bit(action)) || running.fd >= 0) return failed(0xFFFFFFFF);
    // What the passes wrote is on the disk before the firmware takes it.
    linux_disk_flush(*disk);
    // The erase gets its own descriptor, so closing the disk's one does not cut off the worker or
    // the polls.
    int fd = dup(disk->fd);
    if (fd < 0) return failed(0xFFFFFFFF);
    // All of this is set before the start, since a worker may finish before start_nvme or
    // start_ata returns; clearing finished afterwards would lose its result.
    running.drive = bios_drive;
    running.fd = fd;
    running.family = offer.family;
    running.finished = false;
    running.result = FirmwareStatus{};
    FirmwareStatus s = offer.family == fw_nvme  ? start_nvme(fd, action, offer)
                       : offer.family == fw_ata ? start_ata(fd, action, offer)
                                                : start_scsi(fd, action);
    // A start that did not take must release the run here, as the caller has no reason to poll it.
    if (s.state != fw_running) end_running();
    return s;
}

FirmwareStatus firmware_poll(uint8_t bios_drive)
{
    // A drive with no erase of its own gets a zeroed status, and the run of another drive is not
    // touched.
    if (running.fd < 0 || running.drive != bios_drive) return FirmwareStatus{};
    FirmwareStatus s{};
    if (running.background) {
        // A status the device does not give comes back as fw_failed as well, and so ends the run
        // below.
        s = running.family == fw_nvme  ? nvme_sanitize_status(running.fd)
            : running.family == fw_ata ? ata_sanitize_status(running.fd, false)
                                       : scsi_sanitize_status(running.fd);
        // Asked before the device began, the status may still read "never".
        if (s.state == fw_idle) s.state = fw_running;
    } else if (running.finished) {
        s = running.result;
    } else {
        s.state = fw_running;
    }
    // The final status ends the run, so the caller must keep what this call returns.
    if (s.state == fw_done || s.state == fw_failed) end_running();
    return s;
}

// Works on the disk's own descriptor and needs no run in progress. ATA has no separate exit
// command: the status query with its clear bit does it, and a state other than fw_failed counts as
// having left the mode.
bool firmware_exit_failure(uint8_t bios_drive)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    FirmwareOffer offer = firmware_offer(bios_drive);
    if (!disk || !disk->block_device) return false;
    if (offer.family == fw_nvme) return nvme_sanitize_exit_failure(disk->fd);
    if (offer.family == fw_ata) return ata_sanitize_status(disk->fd, true).state != fw_failed;
    if (offer.family == fw_scsi) return scsi_sanitize_exit_failure(disk->fd);
    return false;
}

// Undoes the password step of start_ata, so it works only while the disk's password is
// fw_security_password. The unlock comes first because a disk that was reset or powered off since
// is locked and would refuse the disable.
bool firmware_clear_password(uint8_t bios_drive)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    if (!disk || !disk->block_device) return false;
    // Unlocking an unlocked disk is refused and harmless; the disable decides.
    ata_security_unlock(disk->fd);
    return ata_security_disable(disk->fd).state == fw_done;
}
