// NVMe admin commands through the controller's admin ioctl.
#pragma once
#include <cstdint>

#include "platform/linux/transport/completion.h"

struct NvmeAdminCommand {
    uint8_t opcode;
    uint32_t nsid;
    uint32_t cdw10, cdw11;
    void* data;                 // from the controller; nullptr for none
    uint32_t length;
    uint32_t timeout_ms;        // each command's own: a question's is short, a format's long
};

struct NvmeReply {
    Completion completion;      // never checked: a refusal carries its status instead
    int err;                    // errno when not_issued
    uint32_t status;            // the controller's status when refused
};

// Sends `c` on `fd` once (EINTR retried), the data buffer zeroed first.
NvmeReply nvme_admin(int fd, const NvmeAdminCommand& c);

// The controller's status when it refused, FFFFFFFFh when it never answered.
uint32_t nvme_status_word(const NvmeReply& r);
