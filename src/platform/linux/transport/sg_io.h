// SCSI commands through SG_IO, ATA PASS-THROUGH among them, either way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/linux/transport/completion.h"

enum class SgDirection { none, from_device, to_device };

struct SgCommand {
    const uint8_t* cdb;
    uint8_t cdb_length;
    SgDirection direction;
    void* data;                 // nullptr with none
    size_t length;
    unsigned timeout_ms;        // each command's own: a question's is short, an erase's long
};

struct SgReply {
    Completion completion;
    int err;                    // errno when not_issued
    uint8_t scsi_status, host_status, driver_status;
    uint8_t sense[64];          // whatever the device returned, whatever the completion
    size_t sense_length;
    size_t received;            // bytes that came back from the device
};

// Sends `c` on `fd` once (EINTR retried). Data coming from the device is
// zeroed first, so a failed command leaves nothing stale.
SgReply sg_pass_through(int fd, const SgCommand& c);

// SCSI status, host status << 8, driver status << 16; FFFFFFFFh when the
// command was not issued. What a failure's report names.
uint32_t sg_status_word(const SgReply& r);
