// Asks the real disks who they are: ATA IDENTIFY DEVICE through SCSI ATA
// PASS-THROUGH, NVMe Identify Controller, SCSI INQUIRY and its unit serial
// number page; then the read-only capacity questions (capacity_ask.cpp)
// and what erase the disk's firmware offers (firmware_commands.cpp).
// Nothing else is ever sent.
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/firmware/firmware_commands.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/identity/identify_decode.h"

DiskIdentity disk_identity[8];
int disk_identity_count = 0;

namespace {

// The kernel may hold a block device's SG_IO longer than asked; start-up
// does not wait for it past this.
constexpr auto answer_deadline = std::chrono::milliseconds(500);
constexpr unsigned command_timeout_ms = 250;

enum class Outcome { answered, refused, not_issued, timed_out };

struct Reply {
    Outcome outcome;
    size_t received;
};

Reply scsi_read(int fd, const uint8_t* cdb, uint8_t cdb_length, void* data, size_t length)
{
    std::memset(data, 0, length);
    uint8_t sense[32] = {};
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.dxfer_direction = SG_DXFER_FROM_DEV;
    h.cmd_len = cdb_length;
    h.mx_sb_len = sizeof sense;
    h.dxfer_len = unsigned(length);
    h.dxferp = data;
    h.cmdp = const_cast<uint8_t*>(cdb);
    h.sbp = sense;
    h.timeout = command_timeout_ms;
    int r;
    do r = ioctl(fd, SG_IO, &h);
    while (r < 0 && errno == EINTR);
    if (r < 0) return {Outcome::not_issued, 0};
    if (h.host_status == 0x03 /* DID_TIME_OUT */ || (h.driver_status & 0x0F) == 0x06 /* DRIVER_TIMEOUT */)
        return {Outcome::timed_out, 0};
    if ((h.info & SG_INFO_OK_MASK) != SG_INFO_OK) return {Outcome::refused, 0};
    size_t resid = h.resid > 0 ? size_t(h.resid) : 0;
    return {Outcome::answered, resid < length ? length - resid : 0};
}

// IDENTIFY DEVICE (ECh), PIO data-in, one 512-byte block to the host.
Reply ata_identify(int fd, AtaIdentifyAnswer& a)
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
    return scsi_read(fd, cdb, sizeof cdb, &a, sizeof a);
}

Reply inquiry(int fd, InquiryAnswer& a)
{
    const uint8_t cdb[6] = {0x12, 0, 0, 0, uint8_t(sizeof a), 0};
    return scsi_read(fd, cdb, sizeof cdb, &a, sizeof a);
}

Reply unit_serial(int fd, UnitSerialPage& p)
{
    const uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, uint8_t(sizeof p - 1), 0};
    return scsi_read(fd, cdb, sizeof cdb, &p, sizeof p - 1);
}

Reply nvme_identify(int fd, NvmeIdentifyController& c)
{
    std::memset(&c, 0, sizeof c);
    nvme_admin_cmd q{};
    q.opcode = 0x06;            // Identify
    q.addr = uint64_t(reinterpret_cast<uintptr_t>(&c));
    q.data_len = sizeof c;
    q.cdw10 = 1;                // CNS 01h: the controller
    q.timeout_ms = command_timeout_ms;
    int r;
    do r = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &q);
    while (r < 0 && errno == EINTR);
    if (r < 0) return {errno == ETIMEDOUT ? Outcome::timed_out : Outcome::not_issued, 0};
    if (r > 0) return {Outcome::refused, 0};    // the controller's status
    return {Outcome::answered, sizeof c};
}

struct Answers {
    alignas(4096) NvmeIdentifyController nvme;
    AtaIdentifyAnswer ata;
    InquiryAnswer standard;
    UnitSerialPage serial;
};

struct Survey {
    std::mutex lock;
    std::condition_variable finished;
    int pending = 0;
    bool abandoned = false;
    DiskIdentity result[8] = {};
};

bool abandoned(Survey& s)
{
    std::lock_guard<std::mutex> g(s.lock);
    return s.abandoned;
}

// One disk, on a descriptor of its own so that a late answer never meets a
// descriptor the machine has reused.
void ask_disk(int fd, int index, Survey& s, DiskIdentity& id)
{
    auto a = std::make_unique<Answers>();
    if (ioctl(fd, NVME_IOCTL_ID) >= 0) {
        if (nvme_identify(fd, a->nvme).outcome == Outcome::answered)
            id.ata = decode_nvme_identify(a->nvme, sizeof a->nvme, id.identify);
        return;
    }
    int version = 0;
    if (ioctl(fd, SG_GET_VERSION_NUM, &version) < 0) return;    // no SCSI pass-through

    Reply r = inquiry(fd, a->standard);
    if (r.outcome == Outcome::timed_out || abandoned(s)) return;
    bool scsi = r.outcome == Outcome::answered && decode_inquiry(a->standard, r.received, id.inquiry);

    // Only disks 80h to 83h sit on an ATA position.
    if (index < 4) {
        Reply t = ata_identify(fd, a->ata);
        if (t.outcome == Outcome::timed_out || abandoned(s)) return;
        if (t.outcome == Outcome::answered && decode_ata_identify(a->ata, t.received, id.identify)) {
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
    Reply v = unit_serial(fd, a->serial);
    if (v.outcome == Outcome::answered && decode_unit_serial(a->serial, v.received, id.inquiry))
        id.unit_serial = unit_serial_text(a->serial, v.received);
    id.scsi = true;
}

void ask_and_report(std::shared_ptr<Survey> s, int fd, int index)
{
    DiskIdentity id{};
    ask_disk(fd, index, *s, id);
    {
        // The identity stands even when the capacity questions outlast the survey.
        std::lock_guard<std::mutex> g(s->lock);
        if (!s->abandoned) s->result[index] = id;
    }
    DiskCapacity capacity{};
    if (!abandoned(*s)) ask_capacity(fd, id.ata, id.identify, capacity);
    FirmwareOffer firmware{};
    if (!abandoned(*s)) firmware = ask_firmware(fd, id.ata, id.identify, id.scsi);
    close(fd);
    std::lock_guard<std::mutex> g(s->lock);
    if (!s->abandoned) {
        s->result[index].capacity = capacity;
        s->result[index].firmware = firmware;
    }
    --s->pending;
    s->finished.notify_all();
}

}

void linux_identify_disks()
{
    disk_identity_count = std::min(linux_disk_count(), 8);
    for (DiskIdentity& id : disk_identity) id = DiskIdentity{};

    auto s = std::make_shared<Survey>();
    for (int i = 0; i < disk_identity_count; ++i) {
        const LinuxDisk& d = linux_disk(i);
        if (!d.block_device) continue;  // an image file has no identity
        int fd = dup(d.fd);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> g(s->lock);
            ++s->pending;
        }
        try {
            std::thread(ask_and_report, s, fd, i).detach();
        } catch (const std::system_error&) {
            close(fd);
            std::lock_guard<std::mutex> g(s->lock);
            --s->pending;
        }
    }

    std::unique_lock<std::mutex> g(s->lock);
    s->finished.wait_until(g, std::chrono::steady_clock::now() + answer_deadline, [&] { return s->pending == 0; });
    s->abandoned = true;
    std::copy(s->result, s->result + 8, disk_identity);
}

bool linux_aspi_present()
{
    for (int i = 0; i < disk_identity_count; ++i)
        if (disk_identity[i].scsi) return true;
    return false;
}
