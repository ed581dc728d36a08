/*
 * Builds SCSI, ATA and NVMe admin commands, issues each with a blocking ioctl and turns the
 * outcome into a small reply record or a FirmwareStatus. ATA commands are wrapped in a SCSI CDB
 * and travel through sg_command; their result registers come back as sense data, which
 * ata_registers unpacks. The status questions further down send one fixed command by these routes
 * and hand the answer to a decoder. No state is kept between calls.
 */
#include "platform/linux/identity/firmware_io.h"

#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/linux/identity/capacity_decode.h"

SgReply sg_command(int fd, const uint8_t* cdb, uint8_t cdb_length, void* data, size_t length, bool to_device,
                   unsigned timeout_ms)
{
    SgReply reply{};
    // Cleared first, so a short transfer leaves zeros behind it and not what the caller's buffer
    // held before.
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
        // All ones marks that the ioctl itself failed, so there is no SCSI, host or driver status
        // to report.
        reply.status = 0xFFFFFFFF;
        return reply;
    }
    // SCSI status sits in the low byte, host status from bit 8, driver status from bit 16: status
    // 02h with driver status 08h gives 00080002h.
    reply.status = uint32_t(h.status) | uint32_t(h.host_status) << 8 | uint32_t(h.driver_status) << 16;
    size_t resid = h.resid > 0 ? size_t(h.resid) : 0;
    // The residue is what was not transferred: 512 asked with a residue of 500 leaves 12 received.
    // A residue as large as the request gives 0.
    reply.received = resid < length ? length - resid : 0;
    // Transport errors and a driver timeout (06h) are settled before the sense is looked at, so
    // sense_length stays 0 for them.
    if (h.host_status != 0 || (h.driver_status & 0x0F) == 0x06) {
        reply.sent = Sent::failed;
        return reply;
    }
    reply.sense_length = h.sb_len_wr;
    // `checked` means only that sense data came back. It is no verdict of failure: an ATA command
    // sent with `check` returns its registers this way even when it succeeded.
    if ((h.info & SG_INFO_OK_MASK) == SG_INFO_OK) reply.sent = Sent::completed;
    else reply.sent = reply.sense_length > 0 ? Sent::checked : Sent::failed;
    return reply;
}

SgReply ata_command(int fd, const AtaCommand& a, uint8_t protocol, bool check, void* data, unsigned timeout_ms)
{
    uint8_t flags = check ? 0x20 : 0;
    if (protocol == 4) flags |= 0x0E;       // from the device, blocks, length in count
    if (protocol == 5) flags |= 0x06;       // to the device, blocks, length in count
    // The 16-bit registers go high byte first, but the LBA bytes are interleaved, each high-order
    // byte before its low-order partner: LBA 010203040506h is sent as 03 06 02 05 01 04.
    const uint8_t cdb[16] = {
        0x85, uint8_t(protocol << 1 | 1),   // EXTEND
        flags,
        uint8_t(a.features >> 8), uint8_t(a.features),
        uint8_t(a.count >> 8), uint8_t(a.count),
        uint8_t(a.lba >> 24), uint8_t(a.lba),
        uint8_t(a.lba >> 32), uint8_t(a.lba >> 8),
        uint8_t(a.lba >> 40), uint8_t(a.lba >> 16),
        0x40, a.command, 0};
    // A data command moves exactly one 512-byte block, so `data` must have room for that much.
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

uint32_t ata_refusal(const SgReply& r)
{
    AtaRegisters a = ata_registers(r);
    // Status 51h with error 04h gives 5104h. Without returned registers the packed SCSI status
    // stands in.
    return a.answered ? uint32_t(a.status) << 8 | a.error : r.status;
}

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
    // The ioctl's timeout field has 32 bits; a longer wait is clamped, since truncation could turn
    // it into a very short one.
    q.timeout_ms = timeout_ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(timeout_ms);
    int r;
    do r = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &q);
    while (r < 0 && errno == EINTR);
    return NvmeReply{r, r < 0 ? errno : 0};
}

FirmwareStatus nvme_sanitize_status(int fd, unsigned timeout_ms)
{
    // The dword count in the command below is zero-based and starts at bit 16, so 127 asks for 128
    // dwords and cdw10 becomes 007F0081h.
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
    // No data is transferred: the answer lies wholly in the returned registers, which is why
    // `check` is true. `clear` sets bit 0 of the count.
    SgReply r = ata_command(fd, AtaCommand{0xB4, 0x0000, uint16_t(clear ? 1 : 0), 0}, 3, true, nullptr, timeout_ms);
    return decode_ata_sanitize_status(ata_registers(r));
}

bool scsi_supported(int fd, uint8_t service_action)
{
    uint8_t answer[16];
    // REPORT SUPPORTED OPERATION CODES, one command and service action.
    const uint8_t cdb[12] = {0xA3, 0x0C, 0x02, 0x48, 0, service_action, 0, 0, 0, sizeof answer, 0, 0};
    // A refusal, a timeout and an undecodable answer all come out as false, so the caller cannot
    // tell them from "not supported".
    SgReply r = sg_command(fd, cdb, sizeof cdb, answer, sizeof answer, false, question_timeout_ms);
    return r.sent == Sent::completed && decode_supported_command(answer, r.received);
}

FirmwareStatus scsi_sanitize_status(int fd)
{
    uint8_t sense[252];
    const uint8_t cdb[6] = {0x03, 0, 0, 0, sizeof sense, 0};
    SgReply r = sg_command(fd, cdb, sizeof cdb, sense, sizeof sense, false, question_timeout_ms);
    // REQUEST SENSE delivers sense as ordinary data when it completes; when it ends with a check,
    // the sense lies in the reply's own buffer. Both go to the same decoder.
    if (r.sent == Sent::completed) return decode_sanitize_sense(sense, r.received);
    if (r.sent == Sent::checked) return decode_sanitize_sense(r.sense, r.sense_length);
    FirmwareStatus s{};
    s.state = fw_failed;
    s.device_status = r.status;
    return s;
}
