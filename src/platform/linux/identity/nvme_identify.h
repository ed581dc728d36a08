// NVMe Identify, the one admin question every part of the machine asks.
#pragma once
#include <cstdint>

#include "platform/linux/transport/nvme_admin.h"

// Identify (06h) with `cns` of namespace `nsid` into `data`, 4096 bytes
// on a 4096-byte boundary, waiting at most `timeout_ms`.
NvmeReply nvme_identify(int fd, uint32_t cns, uint32_t nsid, void* data, uint32_t timeout_ms);
