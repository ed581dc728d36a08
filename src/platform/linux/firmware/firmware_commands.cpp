// The commands of a firmware erase, through SG_IO (ATA PASS-THROUGH and
// SCSI) and the NVMe admin ioctl. A sanitize is started in the background
// and polled; a security erase or a format only returns at its end, so it
// runs on a thread of its own while the screen moves.
#include "platform/linux/firmware/firmware_commands.h"

#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "platform/linux/identity/capacity_decode.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/firmware/firmware_decode.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"

namespace {

constexpr unsigned question_timeout_ms = 250;
constexpr unsigned start_timeout_ms = 30000;
// A command that answers only at its end, from a device that gives no
// estimate, is given this long.
constexpr uint64_t unestimated_minutes = 240;

enum class Sent { completed, checked, failed };

struct SgReply {
    Sent sent;
    uint32_t status;        // SCSI status and host/driver status when failed
    uint8_t sense[64];
    size_t sense_length;
    size_t received;
};

// One SG_IO command; `to_device` says which way the data goes.
SgReply sg_command(int fd, const uint8_t* cdb, uint8_t cdb_length, void* data, size_t length, bool to_device,
                   unsigned timeout_ms)
{
    SgReply reply{};
    if (data && !to_device) std::memset(data, 0, length);
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.dxfer_direction = !data ? SG_DXFER_NONE : to_device ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
    h.cmd_len = cdb_length;
    h.mx_sb_len = sizeof reply.sense;
    h.dxfer_len = data ? unsigned(length) : 0;
    h.dxferp = data;
    h.cmdp = const_cast<uint8_t*>(cdb);
    h.sbp = reply.sense;
    h.timeout = timeout_ms;
    int r;
    do r = ioctl(fd, SG_IO, &h);
    while (r < 0 && errno == EINTR);
    if (r < 0) {
        reply.sent = Sent::failed;
        reply.status = 0xFFFFFFFF;
        return reply;
    }
    reply.status = uint32_t(h.status) | uint32_t(h.host_status) << 8 | uint32_t(h.driver_status) << 16;
    size_t resid = h.resid > 0 ? size_t(h.resid) : 0;
    reply.received = resid < length ? length - resid : 0;
    if (h.host_status != 0 || (h.driver_status & 0x0F) == 0x06) {
        reply.sent = Sent::failed;
        return reply;
    }
    reply.sense_length = h.sb_len_wr;
    if ((h.info & SG_INFO_OK_MASK) == SG_INFO_OK) reply.sent = Sent::completed;
    else reply.sent = reply.sense_length > 0 ? Sent::checked : Sent::failed;
    return reply;
}

// ATA PASS-THROUGH (16). Protocol 3 non-data, 4 PIO in, 5 PIO out; `check`
// asks for the return registers (CK_COND).
struct AtaCommand {
    uint8_t command;
    uint16_t features, count;
    uint64_t lba;
};

SgReply ata_command(int fd, const AtaCommand& a, uint8_t protocol, bool check, void* data, unsigned timeout_ms)
{
    uint8_t flags = check ? 0x20 : 0;
    if (protocol == 4) flags |= 0x0E;       // from the device, blocks, length in count
    if (protocol == 5) flags |= 0x06;       // to the device, blocks, length in count
    const uint8_t cdb[16] = {
        0x85, uint8_t(protocol << 1 | 1),   // EXTEND
        flags,
        uint8_t(a.features >> 8), uint8_t(a.features),
        uint8_t(a.count >> 8), uint8_t(a.count),
        uint8_t(a.lba >> 24), uint8_t(a.lba),
        uint8_t(a.lba >> 32), uint8_t(a.lba >> 8),
        uint8_t(a.lba >> 40), uint8_t(a.lba >> 16),
        0x40, a.command, 0};
    return sg_command(fd, cdb, sizeof cdb, data, data ? 512 : 0, protocol == 5, timeout_ms);
}

AtaRegisters ata_registers(const SgReply& r)
{
    AtaRegisters registers{};
    if (r.sent != Sent::checked) return registers;
    SenseAnswer s{};
    size_t n = r.sense_length < sizeof s.bytes ? r.sense_length : sizeof s.bytes;
    std::memcpy(s.bytes, r.sense, n);
    decode_ata_return(s, n, true, registers);
    return registers;
}

// The device status a refused ATA command carries: status and error registers.
uint32_t ata_refusal(const SgReply& r)
{
    AtaRegisters a = ata_registers(r);
    return a.answered ? uint32_t(a.status) << 8 | a.error : r.status;
}

struct NvmeReply {
    int result;             // 0 done; > 0 the controller's status; < 0 not issued
    int err;
};

NvmeReply nvme_admin(int fd, uint8_t opcode, uint32_t nsid, uint32_t cdw10, uint32_t cdw11, void* data,
                     uint32_t length, uint64_t timeout_ms)
{
    if (data) std::memset(data, 0, length);
    nvme_admin_cmd q{};
    q.opcode = opcode;
    q.nsid = nsid;
    q.addr = uint64_t(reinterpret_cast<uintptr_t>(data));
    q.data_len = length;
    q.cdw10 = cdw10;
    q.cdw11 = cdw11;
    q.timeout_ms = timeout_ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(timeout_ms);
    int r;
    do r = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &q);
    while (r < 0 && errno == EINTR);
    return NvmeReply{r, r < 0 ? errno : 0};
}

constexpr uint8_t nvme_get_log = 0x02, nvme_identify = 0x06, nvme_format = 0x80, nvme_sanitize = 0x84;

struct alignas(4096) SanitizeLogBuffer {
    NvmeSanitizeLog log;
};

FirmwareStatus nvme_sanitize_status(int fd, unsigned timeout_ms)
{
    auto b = std::make_unique<SanitizeLogBuffer>();
    // Log page 81h, 128 dwords, of the whole controller.
    NvmeReply r = nvme_admin(fd, nvme_get_log, 0xFFFFFFFF, 0x81 | (127u << 16), 0, &b->log, sizeof b->log, timeout_ms);
    if (r.result != 0) {
        FirmwareStatus s{};
        s.state = fw_failed;
        s.device_status = r.result > 0 ? uint32_t(r.result) : 0xFFFFFFFF;
        return s;
    }
    return decode_sanitize_log(b->log, sizeof b->log);
}

FirmwareStatus ata_sanitize_status(int fd, bool clear, unsigned timeout_ms)
{
    SgReply r = ata_command(fd, AtaCommand{0xB4, 0x0000, uint16_t(clear ? 1 : 0), 0}, 3, true, nullptr, timeout_ms);
    return decode_ata_sanitize_status(ata_registers(r));
}

bool scsi_supported(int fd, uint8_t service_action)
{
    uint8_t answer[16];
    // REPORT SUPPORTED OPERATION CODES, one command and service action.
    const uint8_t cdb[12] = {0xA3, 0x0C, 0x02, 0x48, 0, service_action, 0, 0, 0, sizeof answer, 0, 0};
    SgReply r = sg_command(fd, cdb, sizeof cdb, answer, sizeof answer, false, question_timeout_ms);
    return r.sent == Sent::completed && decode_supported_command(answer, r.received);
}

FirmwareStatus scsi_sanitize_status(int fd)
{
    uint8_t sense[252];
    const uint8_t cdb[6] = {0x03, 0, 0, 0, sizeof sense, 0};
    SgReply r = sg_command(fd, cdb, sizeof cdb, sense, sizeof sense, false, question_timeout_ms);
    if (r.sent == Sent::completed) return decode_sanitize_sense(sense, r.received);
    if (r.sent == Sent::checked) return decode_sanitize_sense(r.sense, r.sense_length);
    FirmwareStatus s{};
    s.state = fw_failed;
    s.device_status = r.status;
    return s;
}

// ---- the erase in progress --------------------------------------------

// One erase at a time, of the disk `drive`, on a descriptor of its own.
struct Running {
    uint8_t drive = 0;
    int fd = -1;
    FirmwareFamily family = fw_none;
    bool background = false;                // a sanitize, polled in the device
    std::thread worker;                     // a command that answers at its end
    std::atomic<bool> finished{false};
    FirmwareStatus result{};                // the worker's, once finished
};
Running running;

void end_running()
{
    if (running.worker.joinable()) running.worker.join();
    if (running.fd >= 0) {
        // What the page cache held of the disk is the old data.
        ioctl(running.fd, BLKFLSBUF, 0);
        close(running.fd);
    }
    running.fd = -1;
    running.family = fw_none;
    running.background = false;
    running.finished = false;
}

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

FirmwareOffer ask_firmware(int fd, bool ata, const uint16_t (&identify)[256], bool scsi)
{
    FirmwareOffer offer{};
    if (ioctl(fd, NVME_IOCTL_ID) > 0) {
        struct alignas(4096) Answer {
            NvmeIdentifyController c;
        };
        auto a = std::make_unique<Answer>();
        if (nvme_admin(fd, nvme_identify, 0, 0x01, 0, &a->c, sizeof a->c, question_timeout_ms).result != 0) return offer;
        decode_nvme_offer(a->c, sizeof a->c, offer);
        if (offer.actions & (fw_bit(fw_nvme_sanitize_crypto) | fw_bit(fw_nvme_sanitize_block) |
                             fw_bit(fw_nvme_sanitize_overwrite))) {
            auto b = std::make_unique<SanitizeLogBuffer>();
            if (nvme_admin(fd, nvme_get_log, 0xFFFFFFFF, 0x81 | (127u << 16), 0, &b->log, sizeof b->log,
                           question_timeout_ms)
                    .result == 0)
                apply_sanitize_log(b->log, sizeof b->log, offer);
        }
        return offer;
    }
    if (ata) {
        decode_ata_offer(identify, offer);
        if (identify[ata_sanitize_word] & 0x1000) {
            FirmwareStatus s = ata_sanitize_status(fd, false, question_timeout_ms);
            if (s.failure_mode) offer.failure_mode = true;
            // SANITIZE FREEZE LOCK holds until a power cycle.
            if (s.frozen) {
                offer.sanitize_frozen = true;
                offer.actions &= ~(fw_bit(fw_ata_sanitize_crypto) | fw_bit(fw_ata_sanitize_block) |
                                   fw_bit(fw_ata_sanitize_overwrite));
            }
        }
        return offer;
    }
    if (!scsi) return offer;
    const struct {
        uint8_t service_action;
        FirmwareAction action;
    } actions[] = {{0x01, fw_scsi_sanitize_overwrite}, {0x02, fw_scsi_sanitize_block}, {0x03, fw_scsi_sanitize_crypto}};
    for (auto a : actions)
        if (scsi_supported(fd, a.service_action)) offer.actions |= fw_bit(a.action);
    if (offer.actions) offer.family = fw_scsi;
    return offer;
}

FirmwareOffer firmware_offer(uint8_t bios_drive)
{
    int d = int(bios_drive) - 0x80;
    if (d < 0 || d >= disk_identity_count) return FirmwareOffer{};
    return disk_identity[d].firmware;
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

void linux_firmware_settle()
{
    if (running.fd < 0) return;
    std::string name;
    if (LinuxDisk* d = linux_disk_for(running.drive)) name = printable(d->path);
    if (running.background) {
        std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; the erase goes on in the disk\n",
                     program_name(), name.c_str(), unsigned(running.drive));
        close(running.fd);
        running.fd = -1;
        return;
    }
    std::fprintf(stderr, "%s: %s (%02Xh): is being erased by its firmware; waiting for the command to return\n",
                 program_name(), name.c_str(), unsigned(running.drive));
    std::fflush(stderr);
    running.worker.join();
    FirmwareStatus s = running.result;
    std::fprintf(stderr, "%s: %s (%02Xh): the firmware's erase %s; it was not verified\n", program_name(), name.c_str(),
                 unsigned(running.drive), s.state == fw_done ? "ended" : "failed");
    if (s.password_left)
        std::fprintf(stderr, "%s: %s (%02Xh): keeps the security password \"%s\"\n", program_name(), name.c_str(),
                     unsigned(running.drive), fw_security_password);
    end_running();
}
