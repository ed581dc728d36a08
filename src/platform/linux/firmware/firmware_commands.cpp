// The commands of a firmware erase, through SG_IO (ATA PASS-THROUGH and
// SCSI) and the NVMe admin ioctl. Questions are short; a command that only
// answers at the end of an erase is given the erase's time.
#include "platform/linux/firmware/firmware_commands.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cstring>
#include <memory>

#include "platform/linux/firmware/firmware_decode.h"
#include "platform/linux/identity/capacity_decode.h"
#include "platform/linux/identity/nvme_identify.h"
#include "platform/linux/transport/nvme_admin.h"
#include "platform/linux/transport/sg_io.h"

namespace {

// A question at start-up.
constexpr unsigned question_timeout_ms = 250;
// The namespace's format, asked just before a format.
constexpr unsigned format_question_timeout_ms = 1000;
// A command that starts or leaves a sanitize, sets a password or asks the
// status while an erase runs.
constexpr unsigned command_timeout_ms = 30000;
// A command that answers only at its end, from a device that gives no
// estimate, is given this long.
constexpr uint64_t unestimated_minutes = 240;

constexpr uint8_t nvme_get_log = 0x02, nvme_format_nvm = 0x80, nvme_sanitize = 0x84;

uint32_t erase_timeout_ms(uint32_t minutes)
{
    uint64_t m = minutes ? 2 * uint64_t(minutes) : 0;
    if (m < unestimated_minutes) m = unestimated_minutes;
    uint64_t ms = m * 60 * 1000;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(ms);
}

FirmwareStatus failed(uint32_t device_status)
{
    FirmwareStatus s{};
    s.state = fw_failed;
    s.device_status = device_status;
    return s;
}

FirmwareStatus of_state(FirmwareState state)
{
    FirmwareStatus s{};
    s.state = state;
    return s;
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
    SgDirection direction = !data ? SgDirection::none : protocol == 5 ? SgDirection::to_device : SgDirection::from_device;
    return sg_pass_through(fd, SgCommand{cdb, sizeof cdb, direction, data, data ? 512u : 0u, timeout_ms});
}

AtaRegisters ata_registers(const SgReply& r)
{
    AtaRegisters registers{};
    if (r.completion != Completion::checked) return registers;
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
    return a.answered ? uint32_t(a.status) << 8 | a.error : sg_status_word(r);
}

FirmwareStatus ata_outcome(const SgReply& r)
{
    return r.completion == Completion::done ? of_state(fw_done) : failed(ata_refusal(r));
}

FirmwareStatus nvme_outcome(const NvmeReply& r, FirmwareState on_done)
{
    return r.completion == Completion::done ? of_state(on_done) : failed(nvme_status_word(r));
}

struct alignas(4096) Block512 {
    uint8_t bytes[512];
};

// A SECURITY command's data: word 0 the control bits, words 1-16 the password.
FirmwareStatus ata_security(int fd, uint8_t command, uint16_t control, unsigned timeout_ms)
{
    auto b = std::make_unique<Block512>();
    b->bytes[0] = uint8_t(control);
    b->bytes[1] = uint8_t(control >> 8);
    std::memcpy(b->bytes + 2, fw_security_password, sizeof fw_security_password - 1);
    return ata_outcome(ata_command(fd, AtaCommand{command, 0, 1, 0}, 5, false, b->bytes, timeout_ms));
}

struct alignas(4096) SanitizeLogBuffer {
    NvmeSanitizeLog log;
};

// Log page 81h, 128 dwords, of the whole controller.
NvmeReply read_sanitize_log(int fd, SanitizeLogBuffer& b, unsigned timeout_ms)
{
    return nvme_admin(fd, NvmeAdminCommand{nvme_get_log, 0xFFFFFFFF, 0x81 | (127u << 16), 0, &b.log, sizeof b.log,
                                           timeout_ms});
}

FirmwareStatus ata_sanitize_status_within(int fd, bool clear, unsigned timeout_ms)
{
    SgReply r = ata_command(fd, AtaCommand{0xB4, 0x0000, uint16_t(clear ? 1 : 0), 0}, 3, true, nullptr, timeout_ms);
    return decode_ata_sanitize_status(ata_registers(r));
}

bool scsi_supported(int fd, uint8_t service_action)
{
    uint8_t answer[16];
    // REPORT SUPPORTED OPERATION CODES, one command and service action.
    const uint8_t cdb[12] = {0xA3, 0x0C, 0x02, 0x48, 0, service_action, 0, 0, 0, sizeof answer, 0, 0};
    SgReply r = sg_pass_through(fd, SgCommand{cdb, sizeof cdb, SgDirection::from_device, answer, sizeof answer,
                                              question_timeout_ms});
    return r.completion == Completion::done && decode_supported_command(answer, r.received);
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
        if (nvme_identify(fd, 0x01, 0, &a->c, question_timeout_ms).completion != Completion::done) return offer;
        decode_nvme_offer(a->c, sizeof a->c, offer);
        if (offer.actions & (fw_bit(fw_nvme_sanitize_crypto) | fw_bit(fw_nvme_sanitize_block) |
                             fw_bit(fw_nvme_sanitize_overwrite))) {
            auto b = std::make_unique<SanitizeLogBuffer>();
            if (read_sanitize_log(fd, *b, question_timeout_ms).completion == Completion::done)
                apply_sanitize_log(b->log, sizeof b->log, offer);
        }
        return offer;
    }
    if (ata) {
        decode_ata_offer(identify, offer);
        if (identify[ata_sanitize_word] & 0x1000) {
            FirmwareStatus s = ata_sanitize_status_within(fd, false, question_timeout_ms);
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

FirmwareStatus nvme_sanitize_status(int fd)
{
    auto b = std::make_unique<SanitizeLogBuffer>();
    NvmeReply r = read_sanitize_log(fd, *b, command_timeout_ms);
    if (r.completion != Completion::done) return failed(nvme_status_word(r));
    return decode_sanitize_log(b->log, sizeof b->log);
}

FirmwareStatus ata_sanitize_status(int fd, bool clear) { return ata_sanitize_status_within(fd, clear, command_timeout_ms); }

FirmwareStatus scsi_sanitize_status(int fd)
{
    uint8_t sense[252];
    // REQUEST SENSE: the progress of a sanitize under way.
    const uint8_t cdb[6] = {0x03, 0, 0, 0, sizeof sense, 0};
    SgReply r = sg_pass_through(fd, SgCommand{cdb, sizeof cdb, SgDirection::from_device, sense, sizeof sense,
                                              question_timeout_ms});
    if (r.completion == Completion::done) return decode_sanitize_sense(sense, r.received);
    if (r.completion == Completion::checked) return decode_sanitize_sense(r.sense, r.sense_length);
    return failed(sg_status_word(r));
}

FirmwareStatus nvme_sanitize_start(int fd, FirmwareAction a)
{
    uint32_t action = a == fw_nvme_sanitize_crypto ? 4 : a == fw_nvme_sanitize_block ? 2 : 3;
    // Unrestricted completion (AUSE): a failure may be left by Exit Failure
    // Mode. An overwrite makes one pass of zeros, not inverted.
    uint32_t cdw10 = action | 1u << 3 | (action == 3 ? 1u << 4 : 0);
    return nvme_outcome(nvme_admin(fd, NvmeAdminCommand{nvme_sanitize, 0, cdw10, 0, nullptr, 0, command_timeout_ms}),
                        fw_running);
}

FirmwareStatus ata_sanitize_start(int fd, FirmwareAction a)
{
    // Count bit 4: the failure may be cleared by SANITIZE STATUS EXT.
    AtaCommand c{0xB4, 0, 0x0010, 0};
    if (a == fw_ata_sanitize_crypto) c = AtaCommand{0xB4, 0x0011, 0x0010, 0x43727970};
    else if (a == fw_ata_sanitize_block) c = AtaCommand{0xB4, 0x0012, 0x0010, 0x426B4572};
    else c = AtaCommand{0xB4, 0x0014, 0x0011, uint64_t(0x4F57) << 32};     // one pass of zeros
    SgReply r = ata_command(fd, c, 3, false, nullptr, command_timeout_ms);
    return r.completion == Completion::done ? of_state(fw_running) : failed(ata_refusal(r));
}

FirmwareStatus scsi_sanitize_start(int fd, FirmwareAction a)
{
    uint8_t action = a == fw_scsi_sanitize_crypto ? 0x03 : a == fw_scsi_sanitize_block ? 0x02 : 0x01;
    // One pass of four zero bytes, not inverted.
    uint8_t parameters[8] = {0x01, 0, 0x00, 0x04, 0, 0, 0, 0};
    bool overwrite = action == 0x01;
    const uint8_t cdb[10] = {0x48, uint8_t(0x80 | 0x20 | action), 0, 0, 0, 0, 0, 0, uint8_t(overwrite ? 8 : 0), 0};
    SgReply r = sg_pass_through(fd, SgCommand{cdb, sizeof cdb, overwrite ? SgDirection::to_device : SgDirection::none,
                                              overwrite ? parameters : nullptr, overwrite ? 8u : 0u,
                                              command_timeout_ms});
    if (r.completion == Completion::done) return of_state(fw_running);
    if (r.completion == Completion::checked) return failed(decode_sanitize_sense(r.sense, r.sense_length).device_status);
    return failed(sg_status_word(r));
}

bool nvme_sanitize_exit_failure(int fd)
{
    return nvme_admin(fd, NvmeAdminCommand{nvme_sanitize, 0, 1, 0, nullptr, 0, command_timeout_ms}).completion ==
           Completion::done;
}

bool scsi_sanitize_exit_failure(int fd)
{
    const uint8_t cdb[10] = {0x48, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0};
    return sg_pass_through(fd, SgCommand{cdb, sizeof cdb, SgDirection::none, nullptr, 0, command_timeout_ms})
               .completion == Completion::done;
}

bool nvme_format_dword(int fd, uint32_t nsid, uint32_t ses, uint32_t& cdw10)
{
    struct alignas(4096) Answer {
        NvmeIdentifyNamespace ns;
    };
    auto a = std::make_unique<Answer>();
    if (nvme_identify(fd, 0x00, nsid, &a->ns, format_question_timeout_ms).completion != Completion::done) return false;
    uint8_t flbas = a->ns.formatted;
    uint8_t dps = a->ns.other[29 - 27];     // byte 29: bits 2-0 protection type, bit 3 first
    cdw10 = uint32_t(flbas & 0x0F) | uint32_t(flbas >> 4 & 1) << 4 | uint32_t(dps & 7) << 5 |
            uint32_t(dps >> 3 & 1) << 8 | ses << 9 | uint32_t(flbas >> 5 & 3) << 12;
    return true;
}

FirmwareStatus nvme_format(int fd, uint32_t nsid, uint32_t cdw10, uint32_t minutes)
{
    return nvme_outcome(
        nvme_admin(fd, NvmeAdminCommand{nvme_format_nvm, nsid, cdw10, 0, nullptr, 0, erase_timeout_ms(minutes)}),
        fw_done);
}

// User password, high master capability.
FirmwareStatus ata_security_set_password(int fd) { return ata_security(fd, 0xF1, 0x0000, command_timeout_ms); }

FirmwareStatus ata_security_erase_prepare(int fd)
{
    return ata_outcome(ata_command(fd, AtaCommand{0xF3, 0, 0, 0}, 3, false, nullptr, command_timeout_ms));
}

FirmwareStatus ata_security_erase(int fd, bool enhanced, uint32_t minutes)
{
    return ata_security(fd, 0xF4, enhanced ? 0x0002 : 0x0000, erase_timeout_ms(minutes));
}

FirmwareStatus ata_security_unlock(int fd) { return ata_security(fd, 0xF2, 0x0000, command_timeout_ms); }

FirmwareStatus ata_security_disable(int fd) { return ata_security(fd, 0xF6, 0x0000, command_timeout_ms); }
