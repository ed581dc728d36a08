// The commands the firmware erase sends, through SG_IO (ATA PASS-THROUGH
// and SCSI) and the NVMe admin ioctl: shared by the questions asked at
// start-up and by the erase itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/firmware_erase.h"
#include "platform/linux/identity/firmware_decode.h"

constexpr unsigned question_timeout_ms = 250;
constexpr unsigned start_timeout_ms = 30000;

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
                   unsigned timeout_ms);

// ATA PASS-THROUGH (16). Protocol 3 non-data, 4 PIO in, 5 PIO out; `check`
// asks for the return registers (CK_COND).
struct AtaCommand {
    uint8_t command;
    uint16_t features, count;
    uint64_t lba;
};

SgReply ata_command(int fd, const AtaCommand& a, uint8_t protocol, bool check, void* data, unsigned timeout_ms);
AtaRegisters ata_registers(const SgReply& r);
// The device status a refused ATA command carries: status and error registers.
uint32_t ata_refusal(const SgReply& r);

struct NvmeReply {
    int result;             // 0 done; > 0 the controller's status; < 0 not issued
    int err;
};

NvmeReply nvme_admin(int fd, uint8_t opcode, uint32_t nsid, uint32_t cdw10, uint32_t cdw11, void* data,
                     uint32_t length, uint64_t timeout_ms);

constexpr uint8_t nvme_get_log = 0x02, nvme_identify = 0x06, nvme_format = 0x80, nvme_sanitize = 0x84;

struct alignas(4096) SanitizeLogBuffer {
    NvmeSanitizeLog log;
};

FirmwareStatus nvme_sanitize_status(int fd, unsigned timeout_ms);
FirmwareStatus ata_sanitize_status(int fd, bool clear, unsigned timeout_ms);
bool scsi_supported(int fd, uint8_t service_action);
FirmwareStatus scsi_sanitize_status(int fd);
