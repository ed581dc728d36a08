// The one SG_IO call of the machine.
#include "platform/linux/transport/sg_io.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace {

// The host adapter's and the driver's codes for a command they gave up on.
constexpr uint8_t host_timed_out = 0x03;    // DID_TIME_OUT
constexpr uint8_t driver_timed_out = 0x06;  // DRIVER_TIMEOUT, in the low nibble

int direction_of(SgDirection d)
{
    switch (d) {
    case SgDirection::from_device: return SG_DXFER_FROM_DEV;
    case SgDirection::to_device: return SG_DXFER_TO_DEV;
    case SgDirection::none: break;
    }
    return SG_DXFER_NONE;
}

}

SgReply sg_pass_through(int fd, const SgCommand& c)
{
    SgReply reply{};
    // Direction, buffer and length must all be there; otherwise the header describes a command
    // without data, whatever the caller's direction said.
    bool data = c.direction != SgDirection::none && c.data && c.length > 0;
    // Only a buffer to be filled is cleared; one going to the device holds the payload.
    if (data && c.direction == SgDirection::from_device) std::memset(c.data, 0, c.length);
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.dxfer_direction = data ? direction_of(c.direction) : SG_DXFER_NONE;
    h.cmd_len = c.cdb_length;
    h.mx_sb_len = sizeof reply.sense;
    h.dxfer_len = data ? unsigned(c.length) : 0;
    h.dxferp = data ? c.data : nullptr;
    h.cmdp = const_cast<uint8_t*>(c.cdb);
    h.sbp = reply.sense;
    h.timeout = c.timeout_ms;
    int r;
    do r = ioctl(fd, SG_IO, &h);
    while (r < 0 && errno == EINTR);
    // The header's result fields mean nothing after a failed call, so the statuses, sense length
    // and received count stay zero.
    if (r < 0) {
        reply.completion = Completion::not_issued;
        reply.err = errno;
        return reply;
    }
    reply.scsi_status = h.status;
    reply.host_status = uint8_t(h.host_status);
    reply.driver_status = uint8_t(h.driver_status);
    reply.sense_length = h.sb_len_wr < sizeof reply.sense ? h.sb_len_wr : sizeof reply.sense;
    // A negative residue counts as zero, since the cast would make it huge.
    size_t resid = h.resid > 0 ? size_t(h.resid) : 0;
    // Of 4096 bytes asked for, a residue of 512 leaves 3584 received; a residue of the whole
    // length or more gives 0.
    reply.received = data && resid < c.length ? c.length - resid : 0;
    // Timeouts are tested first, because the host's timeout code is also nonzero and would
    // otherwise pass for a refusal. The mask drops the driver's high nibble, so 26h still counts
    // as 06h.
    if (h.host_status == host_timed_out || (h.driver_status & 0x0F) == driver_timed_out)
        reply.completion = Completion::timed_out;
    else if (h.host_status != 0)
        reply.completion = Completion::refused;
    else if ((h.info & SG_INFO_OK_MASK) == SG_INFO_OK)
        reply.completion = Completion::done;
    else
        reply.completion = reply.sense_length > 0 ? Completion::checked : Completion::refused;
    return reply;
}

uint32_t sg_status_word(const SgReply& r)
{
    if (r.completion == Completion::not_issued) return 0xFFFFFFFF;
    // SCSI status 02h with host status 0 and driver status 08h gives 00080002h.
    return uint32_t(r.scsi_status) | uint32_t(r.host_status) << 8 | uint32_t(r.driver_status) << 16;
}
