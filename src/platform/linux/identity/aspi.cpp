// The ASPI manager of the Linux machine: one host adapter whose target i is
// disk i, present for the disks that answered a SCSI INQUIRY. It carries out
// host adapter inquiry, get device type, get disk drive information and,
// of the SCSI commands, the standard INQUIRY only; it never reaches a disk.
#include <algorithm>
#include <cstring>

#include "platform/aspi_block.h"
#include "platform/dos.h"
#include "platform/le.h"
#include "platform/linux/identity/identify.h"

namespace {

constexpr uint8_t target_check_condition = 0x02;
constexpr uint8_t host_scsi_id = 7;

const DiskIdentity* addressed_disk(const uint8_t* q)
{
    int t = q[rq_target];
    if (q[rq_lun] != 0 || t >= disk_identity_count || !disk_identity[t].scsi) return nullptr;
    return &disk_identity[t];
}

void adapter_inquiry(uint8_t* q)
{
    q[rq_adapter_count] = linux_aspi_present() ? 1 : 0;
    q[rq_host_id] = host_scsi_id;
    std::memcpy(q + rq_manager_id, "VELQOR ASPI     ", rq_id_bytes);
    std::memcpy(q + rq_adapter_id, "Linux SG_IO     ", rq_id_bytes);
    q[rq_status] = srb_done;
}

// Fixed-format sense data: the key and additional sense code of a refusal.
void refuse_command(uint8_t* q, uint8_t asc)
{
    q[rq_host_status] = 0;
    q[rq_target_status] = target_check_condition;
    const uint8_t sense[18] = {0x70, 0, 0x05 /* ILLEGAL REQUEST */, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, 0};
    uint8_t cdb_length = std::min<uint8_t>(q[rq_cdb_length], rq_cdb_max);
    size_t room = rq_block_bytes - rq_cdb - cdb_length;
    std::memcpy(q + rq_cdb + cdb_length, sense, std::min<size_t>({q[rq_sense_length], sizeof sense, room}));
    q[rq_status] = srb_error;
}

void execute_inquiry(uint8_t* q, const DiskIdentity& d)
{
    const uint8_t* cdb = q + rq_cdb;
    if (q[rq_cdb_length] < 6 || q[rq_cdb_length] > rq_cdb_max) {
        q[rq_status] = srb_invalid;
        return;
    }
    if (cdb[0] != 0x12) return refuse_command(q, 0x20);                 // invalid command operation code
    if ((cdb[1] & 0x01) || cdb[2] != 0) return refuse_command(q, 0x24); // invalid field: no VPD pages here
    uint32_t length = std::min<uint32_t>({get32(q + rq_data_length), uint32_t(cdb[3]) << 8 | cdb[4],
                                          uint32_t(sizeof d.inquiry)});
    auto* data = static_cast<uint8_t*>(far_resolve(far_unpack(get32(q + rq_data_buffer)), length));
    if (!data && length) {
        q[rq_status] = srb_invalid;
        return;
    }
    if (length) std::memcpy(data, d.inquiry, length);
    q[rq_host_status] = 0;
    q[rq_target_status] = 0;
    q[rq_status] = srb_done;
}

}

void aspi_far_call(FarPtr, FarPtr request)
{
    auto* q = static_cast<uint8_t*>(far_resolve(request, rq_block_bytes));
    if (!q) return;
    q[rq_status] = srb_pending;
    if (q[rq_command] == aspi_adapter_inquiry) return adapter_inquiry(q);
    if (q[rq_command] > aspi_disk_info) {
        q[rq_status] = srb_invalid;
        return;
    }
    if (q[rq_adapter] != 0 || !linux_aspi_present()) {
        q[rq_status] = srb_bad_adapter;
        return;
    }
    const DiskIdentity* d = addressed_disk(q);
    switch (q[rq_command]) {
    case aspi_device_type:
        if (!d) break;
        q[rq_device_type] = d->inquiry[0] & 0x1F;
        q[rq_status] = srb_done;
        return;
    case aspi_disk_info:
        if (!d) break;
        q[rq_drive_flags] = rq_drive_int13;
        q[rq_int13_drive] = uint8_t(0x80 + q[rq_target]);
        q[rq_head_translation] = 0;                 // no preferred translation
        q[rq_sector_translation] = 0;
        q[rq_status] = srb_done;
        return;
    case aspi_execute_io:
        if (!d) break;
        execute_inquiry(q, *d);
        return;
    default:    // abort, reset: nothing is ever outstanding
        q[rq_status] = srb_invalid;
        return;
    }
    q[rq_status] = srb_no_device;
}
