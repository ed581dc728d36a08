// Asks a real disk, at start-up, what capacity lies beyond what it reports:
// READ NATIVE MAX ADDRESS (EXT) and DEVICE CONFIGURATION IDENTIFY through
// SCSI ATA PASS-THROUGH, and NVMe Identify for the controller, the
// namespaces and the active namespace list. All are reads; nothing that
// sets, restores or freezes a maximum is ever sent.
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/capacity_layout.h"
#include "platform/linux/identity/capacity_ask.h"
#include "platform/linux/identity/capacity_decode.h"

namespace {

constexpr unsigned command_timeout_ms = 250;
// A controller with more namespaces than this has the rest counted through its total.
constexpr int max_other_namespaces = 16;

enum class Sent { completed, checked, failed };

// One ATA PASS-THROUGH (16). `completed`: it ran and the data, if any, came
// back; `checked`: it ended with sense data (the return registers); `failed`:
// it could not be issued, timed out, or ended otherwise.
Sent pass_through(int fd, const uint8_t (&cdb)[16], void* data, size_t length, SenseAnswer& sense, size_t& sense_length)
{
    if (data) std::memset(data, 0, length);
    std::memset(&sense, 0, sizeof sense);
    sense_length = 0;
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.dxfer_direction = data ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    h.cmd_len = sizeof cdb;
    h.mx_sb_len = sizeof sense.bytes;
    h.dxfer_len = data ? unsigned(length) : 0;
    h.dxferp = data;
    h.cmdp = const_cast<uint8_t*>(cdb);
    h.sbp = sense.bytes;
    h.timeout = command_timeout_ms;
    int r;
    do r = ioctl(fd, SG_IO, &h);
    while (r < 0 && errno == EINTR);
    if (r < 0) return Sent::failed;
    if (h.host_status != 0 || (h.driver_status & 0x0F) == 0x06 /* DRIVER_TIMEOUT */) return Sent::failed;
    if ((h.info & SG_INFO_OK_MASK) == SG_INFO_OK) return Sent::completed;
    sense_length = h.sb_len_wr;
    return sense_length > 0 ? Sent::checked : Sent::failed;
}

// READ NATIVE MAX ADDRESS or its EXT form, non-data, with CK_COND so that
// the registers it returns come back in the sense data.
AtaRegisters read_native_max(int fd, bool ext)
{
    const uint8_t cdb[16] = {
        0x85,                           // ATA PASS-THROUGH (16)
        uint8_t(3 << 1 | (ext ? 1 : 0)),    // protocol 3: non-data; EXTEND
        0x20,                           // CK_COND: return the registers
        0, 0, 0, 0,                     // features, count
        0, 0, 0, 0, 0, 0,               // LBA
        0x40,                           // device: LBA addressing
        ext ? ata_read_native_max_ext : ata_read_native_max,
        0};
    SenseAnswer sense;
    size_t sense_length;
    AtaRegisters registers{};
    if (pass_through(fd, cdb, nullptr, 0, sense, sense_length) == Sent::checked)
        decode_ata_return(sense, sense_length, ext, registers);
    return registers;
}

// DEVICE CONFIGURATION IDENTIFY, PIO data-in, one 512-byte block.
bool read_overlay(int fd, uint16_t (&words)[256])
{
    const uint8_t cdb[16] = {
        0x85,
        4 << 1,                         // protocol 4: PIO data-in
        0x0E,                           // from the device, length in blocks, taken from the count
        0, ata_configuration_identify,  // features
        0, 1,                           // count 1
        0, 0, 0, 0, 0, 0,
        0,
        ata_configuration,
        0};
    auto answer = std::make_unique<DcoIdentifyAnswer>();
    SenseAnswer sense;
    size_t sense_length;
    std::memset(words, 0, sizeof words);
    if (pass_through(fd, cdb, answer.get(), sizeof *answer, sense, sense_length) != Sent::completed) return false;
    return decode_dco_identify(*answer, sizeof *answer, words);
}

// One Identify into `data` (4096 bytes); false unless the controller answered it whole.
bool nvme_identify(int fd, uint32_t cns, uint32_t nsid, void* data)
{
    std::memset(data, 0, 4096);
    nvme_admin_cmd q{};
    q.opcode = 0x06;
    q.nsid = nsid;
    q.addr = uint64_t(reinterpret_cast<uintptr_t>(data));
    q.data_len = 4096;
    q.cdw10 = cns;
    q.timeout_ms = command_timeout_ms;
    int r;
    do r = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &q);
    while (r < 0 && errno == EINTR);
    return r == 0;
}

struct NvmeAnswers {
    alignas(4096) NvmeIdentifyController controller;
    alignas(4096) NvmeIdentifyNamespace ns;
    alignas(4096) NvmeNamespaceList list;
};

void ask_nvme(int fd, uint32_t own_id, DiskCapacity& c)
{
    auto a = std::make_unique<NvmeAnswers>();
    NvmeControllerCapacity controller{};
    NvmeNamespaceSize own{};
    if (!nvme_identify(fd, 0x01, 0, &a->controller) ||
        !decode_controller_capacity(a->controller, sizeof a->controller, controller))
        return;
    if (!nvme_identify(fd, 0x00, own_id, &a->ns) || !decode_namespace(a->ns, sizeof a->ns, own)) return;

    uint32_t ids[max_other_namespaces + 1];
    int listed = 0;
    // A controller before version 1.1 has no list: its total still counts.
    if (nvme_identify(fd, 0x02, 0, &a->list)) listed = decode_namespace_list(a->list, sizeof a->list, ids, max_other_namespaces + 1);
    NvmeNamespaceSize others[max_other_namespaces + 1];
    int other_count = 0;
    for (int i = 0; i < listed && other_count < max_other_namespaces; ++i) {
        if (ids[i] == own_id) continue;
        NvmeNamespaceSize size{};
        if (nvme_identify(fd, 0x00, ids[i], &a->ns) && decode_namespace(a->ns, sizeof a->ns, size)) others[other_count++] = size;
    }
    OutsideCapacity outside = nvme_outside_capacity(controller, own, others, other_count);
    c.other_namespaces = outside.other_namespaces;
    c.unallocated = outside.unallocated;
    c.nvme_answered = true;
}

}

void ask_capacity(int fd, bool ata, const uint16_t (&identify)[256], DiskCapacity& c)
{
    c = DiskCapacity{};
    int nsid = ioctl(fd, NVME_IOCTL_ID);
    if (nsid > 0) {
        c.nvme = true;
        ask_nvme(fd, uint32_t(nsid), c);
        return;
    }
    if (!ata) return;
    AtaCapacitySupport support = ata_capacity_support(identify);
    if (support.hpa) {
        c.native = read_native_max(fd, false);
        if (support.lba48) c.native_ext = read_native_max(fd, true);
    }
    if (support.dco) c.overlay = read_overlay(fd, c.overlay_words);
}
