/*
 * Supplies Identify's opcode and fixed 4096-byte length; nvme_admin does the sending.
 */
#include "platform/linux/identity/nvme_identify.h"

NvmeReply nvme_identify(int fd, uint32_t cns, uint32_t nsid, void* data, uint32_t timeout_ms)
{
    return nvme_admin(fd, NvmeAdminCommand{0x06, nsid, cns, 0, data, 4096, timeout_ms});
}
