// The one NVMe admin ioctl of the machine.
#include "platform/linux/transport/nvme_admin.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

NvmeReply nvme_admin(int fd, const NvmeAdminCommand& c)
{
    // Cleared before the call, so a failed command leaves no earlier answer in the buffer.
    if (c.data && c.length) std::memset(c.data, 0, c.length);
    nvme_admin_cmd q{};
    q.opcode = c.opcode;
    q.nsid = c.nsid;
    q.addr = c.data ? uint64_t(reinterpret_cast<uintptr_t>(c.data)) : 0;
    q.data_len = c.data ? c.length : 0;
    q.cdw10 = c.cdw10;
    q.cdw11 = c.cdw11;
    q.timeout_ms = c.timeout_ms;
    int r;
    // A signal may interrupt the call; the same request is then issued again.
    do r = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &q);
    while (r < 0 && errno == EINTR);
    NvmeReply reply{};
    // The ioctl answers in three ways: negative with errno set, positive with the controller's own
    // NVMe status, or zero for success. Only the positive value is kept as status.
    if (r < 0) {
        reply.err = errno;
        reply.completion = reply.err == ETIMEDOUT ? Completion::timed_out : Completion::not_issued;
    } else if (r > 0) {
        reply.completion = Completion::refused;
        reply.status = uint32_t(r);
    } else {
        reply.completion = Completion::done;
    }
    return reply;
}

uint32_t nvme_status_word(const NvmeReply& r)
{
    return r.completion == Completion::refused ? r.status : 0xFFFFFFFF;
}
