// Asks a real disk who it is: ATA IDENTIFY DEVICE through SCSI ATA
// PASS-THROUGH, NVMe Identify Controller, SCSI INQUIRY and its unit serial
// number page. Nothing else is ever sent.
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cstring>
#include <memory>

#include "platform/linux/identity/identify.h"
#include "platform/linux/identity/identify_decode.h"
#include "platform/linux/identity/nvme_identify.h"
#include "platform/linux/transport/sg_io.h"

DiskIdentity disk_identity[8];
int disk_identity_count = 0;

namespace {

// Identification is a question at start-up: a disk that does not answer
// at once is not waited for.
constexpr unsigned question_timeout_ms = 250;

SgReply scsi_question(int fd, const uint8_t* cdb, uint8_t cdb_length, void* data, size_t length)
{
    return sg_pass_through(fd, SgCommand{cdb, cdb_length, SgDirection::from_device, data, length, question_timeout_ms});
}

// IDENTIFY DEVICE (ECh), PIO data-in, one 512-byte block to the host.
SgReply ata_identify(int fd, AtaIdentifyAnswer& a)
{
    const uint8_t cdb[16] = {
        0x85,           // ATA PASS-THROUGH (16)
        4 << 1,         // protocol 4: PIO data-in
        0x0E,           // from the device, length in blocks, taken from the sector count
        0, 0, 0, 1,     // features, sector count 1
        0, 0, 0, 0, 0, 0,
        0,              // device
        0xEC,           // IDENTIFY DEVICE
        0};
    return scsi_question(fd, cdb, sizeof cdb, &a, sizeof a);
}

SgReply inquiry(int fd, InquiryAnswer& a)
{
    const uint8_t cdb[6] = {0x12, 0, 0, 0, uint8_t(sizeof a), 0};
    return scsi_question(fd, cdb, sizeof cdb, &a, sizeof a);
}

SgReply unit_serial(int fd, UnitSerialPage& p)
{
    const uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, uint8_t(sizeof p - 1), 0};
    return scsi_question(fd, cdb, sizeof cdb, &p, sizeof p - 1);
}

struct Answers {
    alignas(4096) NvmeIdentifyController nvme;
    AtaIdentifyAnswer ata;
    InquiryAnswer standard;
    UnitSerialPage serial;
};

}

void identify_disk(int fd, int index, const std::atomic<bool>& abandoned, DiskIdentity& id)
{
    auto a = std::make_unique<Answers>();
    if (ioctl(fd, NVME_IOCTL_ID) >= 0) {
        // CNS 01h: the controller
        if (nvme_identify(fd, 0x01, 0, &a->nvme, question_timeout_ms).completion == Completion::done)
            id.ata = decode_nvme_identify(a->nvme, sizeof a->nvme, id.identify);
        return;
    }
    int version = 0;
    if (ioctl(fd, SG_GET_VERSION_NUM, &version) < 0) return;     // no SCSI pass-through

    SgReply r = inquiry(fd, a->standard);
    if (r.completion == Completion::timed_out || abandoned) return;
    bool scsi = r.completion == Completion::done && decode_inquiry(a->standard, r.received, id.inquiry);

    // Only disks 80h to 83h sit on an ATA position.
    if (index < 4) {
        SgReply t = ata_identify(fd, a->ata);
        if (t.completion == Completion::timed_out || abandoned) return;
        if (t.completion == Completion::done && decode_ata_identify(a->ata, t.received, id.identify)) {
            // The ATA strings are whole; the translated INQUIRY would cut them.
            id.ata = true;
            std::memset(id.inquiry, 0, sizeof id.inquiry);
            return;
        }
    }
    if (!scsi) {
        std::memset(id.inquiry, 0, sizeof id.inquiry);
        return;
    }
    SgReply v = unit_serial(fd, a->serial);
    if (v.completion == Completion::done && decode_unit_serial(a->serial, v.received, id.inquiry))
        id.unit_serial = unit_serial_text(a->serial, v.received);
    id.scsi = true;
}

bool linux_aspi_present()
{
    for (int i = 0; i < disk_identity_count; ++i)
        if (disk_identity[i].scsi) return true;
    return false;
}
