// The ASPI manager of the Linux machine: one host adapter whose target i is
// disk i, present for the disks that answered a SCSI INQUIRY. It carries out
// host adapter inquiry, get device type, get disk drive information and,
// of the SCSI commands, the standard INQUIRY only; it never reaches a disk.
#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/le.h"
#include "platform/linux/linux_identify.h"

namespace {

constexpr uint8_t srb_pending = 0x00, srb_done = 0x01, srb_error = 0x04;
constexpr uint8_t srb_invalid = 0x80, srb_bad_adapter = 0x81, srb_no_device = 0x82;
constexpr uint8_t target_check_condition = 0x02;
constexpr uint8_t request_size = 112;
constexpr uint8_t host_scsi_id = 7;

// Request block fields.
constexpr int rq_command = 0, rq_status = 1, rq_adapter = 2;
constexpr int rq_target = 8, rq_lun = 9;
constexpr int rq_data_length = 10, rq_sense_length = 14, rq_data_buffer = 15;
constexpr int rq_cdb_length = 23, rq_host_status = 24, rq_target_status = 25, rq_cdb = 64;

const DiskIdentity* device(const uint8_t* q)
{
    int t = q[rq_target];
    if (q[rq_lun] != 0 || t >= disk_identity_count || !disk_identity[t].scsi) return nullptr;
    return &disk_identity[t];
}

void adapter_inquiry(uint8_t* q)
{
    q[8] = linux_aspi_present() ? 1 : 0;
    q[9] = host_scsi_id;
    std::memcpy(q + 10, "VELQOR ASPI     ", 16);     // manager id
    std::memcpy(q + 26, "Linux SG_IO     ", 16);     // host adapter id
    q[rq_status] = srb_done;
}

// Fixed-format sense data: the key and additional sense code of a refusal.
void refuse(uint8_t* q, uint8_t asc)
{
    q[rq_host_status] = 0;
    q[rq_target_status] = target_check_condition;
    const uint8_t sense[18] = {0x70, 0, 0x05 /* ILLEGAL REQUEST */, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, 0};
    uint8_t cdb_length = std::min<uint8_t>(q[rq_cdb_length], 16);
    size_t room = request_size - rq_cdb - cdb_length;
    std::memcpy(q + rq_cdb + cdb_length, sense, std::min<size_t>({q[rq_sense_length], sizeof sense, room}));
    q[rq_status] = srb_error;
}

void execute(uint8_t* q, const DiskIdentity& d)
{
    const uint8_t* cdb = q + rq_cdb;
    if (q[rq_cdb_length] < 6 || q[rq_cdb_length] > 16) {
        q[rq_status] = srb_invalid;
        return;
    }
    if (cdb[0] != 0x12) return refuse(q, 0x20);                 // invalid command operation code
    if ((cdb[1] & 0x01) || cdb[2] != 0) return refuse(q, 0x24); // invalid field: no VPD pages here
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
    auto* q = static_cast<uint8_t*>(far_resolve(request, request_size));
    if (!q) return;
    q[rq_status] = srb_pending;
    if (q[rq_command] == 0) return adapter_inquiry(q);
    if (q[rq_command] > 6) {
        q[rq_status] = srb_invalid;
        return;
    }
    if (q[rq_adapter] != 0 || !linux_aspi_present()) {
        q[rq_status] = srb_bad_adapter;
        return;
    }
    const DiskIdentity* d = device(q);
    switch (q[rq_command]) {
    case 1:     // get device type
        if (!d) break;
        q[10] = d->inquiry[0] & 0x1F;
        q[rq_status] = srb_done;
        return;
    case 6:     // get disk drive information
        if (!d) break;
        q[10] = 0x01;                               // reached through int 13h
        q[11] = uint8_t(0x80 + q[rq_target]);
        q[12] = 0;                                  // no preferred head translation
        q[13] = 0;
        q[rq_status] = srb_done;
        return;
    case 2:     // execute SCSI I/O
        if (!d) break;
        execute(q, *d);
        return;
    default:    // abort, reset: nothing is ever outstanding
        q[rq_status] = srb_invalid;
        return;
    }
    q[rq_status] = srb_no_device;
}
