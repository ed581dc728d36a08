// The commands that start a firmware erase and follow it. A sanitize is
// started in the background and polled; a security erase or a format only
// returns at its end, so it runs on a thread of its own while the screen
// moves.
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/firmware_erase.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/capacity_decode.h"
#include "platform/linux/identity/firmware_io.h"
#include "platform/linux/identity/firmware_running.h"

namespace {

// A command that answers only at its end, from a device that gives no
// estimate, is given this long.
constexpr uint64_t unestimated_minutes = 240;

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

uint64_t timeout_for(uint32_t minutes)
{
    uint64_t m = minutes ? 2 * uint64_t(minutes) : 0;
    if (m < unestimated_minutes) m = unestimated_minutes;
    return m * 60 * 1000;
}

struct alignas(4096) Block512 {
    uint8_t bytes[512];
};

// A SECURITY command's data: word 0 the control bits, words 1-16 the password.
void security_block(Block512& b, uint16_t control)
{
    std::memset(b.bytes, 0, sizeof b.bytes);
    b.bytes[0] = uint8_t(control);
    b.bytes[1] = uint8_t(control >> 8);
    std::memcpy(b.bytes + 2, fw_security_password, sizeof fw_security_password - 1);
}

void security_erase_work(int fd, bool enhanced, unsigned timeout_ms)
{
    auto b = std::make_unique<Block512>();
    security_block(*b, enhanced ? 0x0002 : 0x0000);
    SgReply r = ata_command(fd, AtaCommand{0xF4, 0, 1, 0}, 5, false, b->bytes, timeout_ms);
    FirmwareStatus s{};
    if (r.sent == Sent::completed) {
        s.state = fw_done;
    } else {
        s = failed(ata_refusal(r));
        s.password_left = true;
    }
    running.result = s;
    running.finished = true;
}

void format_work(int fd, uint32_t nsid, uint32_t cdw10, uint64_t timeout_ms)
{
    NvmeReply r = nvme_admin(fd, nvme_format, nsid, cdw10, 0, nullptr, 0, timeout_ms);
    FirmwareStatus s{};
    if (r.result == 0) s.state = fw_done;
    else s = failed(r.result > 0 ? uint32_t(r.result) : 0xFFFFFFFF);
    running.result = s;
    running.finished = true;
}

// Format NVM's dword 10 for namespace `nsid` with secure erase setting
// `ses`, keeping its LBA format, metadata setting and protection. False
// when the namespace did not say them.
bool format_dword(int fd, uint32_t nsid, uint32_t ses, uint32_t& cdw10)
{
    struct alignas(4096) Answer {
        NvmeIdentifyNamespace ns;
    };
    auto a = std::make_unique<Answer>();
    if (nvme_admin(fd, nvme_identify, nsid, 0x00, 0, &a->ns, sizeof a->ns, question_timeout_ms * 4).result != 0)
        return false;
    uint8_t flbas = a->ns.formatted;
    uint8_t dps = a->ns.other[29 - 27];     // byte 29: bits 2-0 protection type, bit 3 first
    cdw10 = uint32_t(flbas & 0x0F) | uint32_t(flbas >> 4 & 1) << 4 | uint32_t(dps & 7) << 5 |
            uint32_t(dps >> 3 & 1) << 8 | ses << 9 | uint32_t(flbas >> 5 & 3) << 12;
    return true;
}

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
    if (a == fw_nvme_format_user_data || a == fw_nvme_format_crypto) {
        int nsid = ioctl(fd, NVME_IOCTL_ID);
        uint32_t cdw10 = 0;
        if (nsid <= 0 || !format_dword(fd, uint32_t(nsid), a == fw_nvme_format_crypto ? 2 : 1, cdw10))
            return failed(0xFFFFFFFF);
        uint64_t timeout = timeout_for(offer.minutes[a]);
        if (!start_worker([fd, nsid, cdw10, timeout] { format_work(fd, uint32_t(nsid), cdw10, timeout); }))
            return failed(0xFFFFFFFF);
        return started();
    }
    uint32_t action = a == fw_nvme_sanitize_crypto ? 4 : a == fw_nvme_sanitize_block ? 2 : 3;
    // Unrestricted completion (AUSE): a failure may be left by Exit Failure
    // Mode. An overwrite makes one pass of zeros, not inverted.
    uint32_t cdw10 = action | 1u << 3 | (action == 3 ? 1u << 4 : 0);
    NvmeReply r = nvme_admin(fd, nvme_sanitize, 0, cdw10, 0, nullptr, 0, start_timeout_ms);
    if (r.result != 0) return failed(r.result > 0 ? uint32_t(r.result) : 0xFFFFFFFF);
    running.background = true;
    return started();
}

FirmwareStatus start_ata(int fd, FirmwareAction a, const FirmwareOffer& offer)
{
    if (a == fw_ata_security_erase || a == fw_ata_security_erase_enhanced) {
        auto b = std::make_unique<Block512>();
        security_block(*b, 0x0000);     // user password, high master capability
        SgReply set = ata_command(fd, AtaCommand{0xF1, 0, 1, 0}, 5, false, b->bytes, start_timeout_ms);
        if (set.sent != Sent::completed) return failed(ata_refusal(set));
        SgReply prepare = ata_command(fd, AtaCommand{0xF3, 0, 0, 0}, 3, false, nullptr, start_timeout_ms);
        if (prepare.sent != Sent::completed) {
            FirmwareStatus s = failed(ata_refusal(prepare));
            s.password_left = true;
            return s;
        }
        bool enhanced = a == fw_ata_security_erase_enhanced;
        uint64_t timeout = timeout_for(offer.minutes[a]);
        unsigned ms = timeout > 0xFFFFFFFFu ? 0xFFFFFFFFu : unsigned(timeout);
        if (!start_worker([fd, enhanced, ms] { security_erase_work(fd, enhanced, ms); })) {
            FirmwareStatus s = failed(0xFFFFFFFF);
            s.password_left = true;
            return s;
        }
        return started();
    }
    // Count bit 4: the failure may be cleared by SANITIZE STATUS EXT.
    AtaCommand c{0xB4, 0, 0x0010, 0};
    if (a == fw_ata_sanitize_crypto) c = AtaCommand{0xB4, 0x0011, 0x0010, 0x43727970};
    else if (a == fw_ata_sanitize_block) c = AtaCommand{0xB4, 0x0012, 0x0010, 0x426B4572};
    else c = AtaCommand{0xB4, 0x0014, 0x0011, uint64_t(0x4F57) << 32};     // one pass of zeros
    SgReply r = ata_command(fd, c, 3, false, nullptr, start_timeout_ms);
    if (r.sent != Sent::completed) return failed(ata_refusal(r));
    running.background = true;
    return started();
}

FirmwareStatus start_scsi(int fd, FirmwareAction a)
{
    uint8_t action = a == fw_scsi_sanitize_crypto ? 0x03 : a == fw_scsi_sanitize_block ? 0x02 : 0x01;
    // One pass of four zero bytes, not inverted.
    uint8_t parameters[8] = {0x01, 0, 0x00, 0x04, 0, 0, 0, 0};
    bool overwrite = action == 0x01;
    const uint8_t cdb[10] = {0x48, uint8_t(0x80 | 0x20 | action), 0, 0, 0, 0, 0, 0, uint8_t(overwrite ? 8 : 0), 0};
    SgReply r = sg_command(fd, cdb, sizeof cdb, overwrite ? parameters : nullptr, overwrite ? 8 : 0, true,
                           start_timeout_ms);
    if (r.sent == Sent::completed) {
        running.background = true;
        return started();
    }
    if (r.sent == Sent::checked) {
        FirmwareStatus s = decode_sanitize_sense(r.sense, r.sense_length);
        return failed(s.device_status);
    }
    return failed(r.status);
}

}

FirmwareStatus firmware_start(uint8_t bios_drive, FirmwareAction action)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    FirmwareOffer offer = firmware_offer(bios_drive);
    if (!disk || !disk->block_device || !(offer.actions & fw_bit(action)) || running.fd >= 0) return failed(0xFFFFFFFF);
    // What the passes wrote is on the disk before the firmware takes it.
    linux_disk_flush(*disk);
    int fd = dup(disk->fd);
    if (fd < 0) return failed(0xFFFFFFFF);
    running.drive = bios_drive;
    running.fd = fd;
    running.family = offer.family;
    running.finished = false;
    running.result = FirmwareStatus{};
    FirmwareStatus s = offer.family == fw_nvme  ? start_nvme(fd, action, offer)
                       : offer.family == fw_ata ? start_ata(fd, action, offer)
                                                : start_scsi(fd, action);
    if (s.state != fw_running) end_running();
    return s;
}

FirmwareStatus firmware_poll(uint8_t bios_drive)
{
    if (running.fd < 0 || running.drive != bios_drive) return FirmwareStatus{};
    FirmwareStatus s{};
    if (running.background) {
        s = running.family == fw_nvme  ? nvme_sanitize_status(running.fd, start_timeout_ms)
            : running.family == fw_ata ? ata_sanitize_status(running.fd, false, start_timeout_ms)
                                       : scsi_sanitize_status(running.fd);
        // Asked before the device began, the status may still read "never".
        if (s.state == fw_idle) s.state = fw_running;
    } else if (running.finished) {
        s = running.result;
    } else {
        s.state = fw_running;
    }
    if (s.state == fw_done || s.state == fw_failed) end_running();
    return s;
}

bool firmware_exit_failure(uint8_t bios_drive)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    FirmwareOffer offer = firmware_offer(bios_drive);
    if (!disk || !disk->block_device) return false;
    if (offer.family == fw_nvme) return nvme_admin(disk->fd, nvme_sanitize, 0, 1, 0, nullptr, 0, start_timeout_ms).result == 0;
    if (offer.family == fw_ata) return ata_sanitize_status(disk->fd, true, start_timeout_ms).state != fw_failed;
    if (offer.family == fw_scsi) {
        const uint8_t cdb[10] = {0x48, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0};
        return sg_command(disk->fd, cdb, sizeof cdb, nullptr, 0, false, start_timeout_ms).sent == Sent::completed;
    }
    return false;
}

bool firmware_clear_password(uint8_t bios_drive)
{
    LinuxDisk* disk = linux_disk_for(bios_drive);
    if (!disk || !disk->block_device) return false;
    auto b = std::make_unique<Block512>();
    security_block(*b, 0x0000);
    // Unlocking an unlocked disk is refused and harmless; the disable decides.
    ata_command(disk->fd, AtaCommand{0xF2, 0, 1, 0}, 5, false, b->bytes, start_timeout_ms);
    security_block(*b, 0x0000);
    return ata_command(disk->fd, AtaCommand{0xF6, 0, 1, 0}, 5, false, b->bytes, start_timeout_ms).sent == Sent::completed;
}
