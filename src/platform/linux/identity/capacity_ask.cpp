// Asks a real disk, at start-up, what capacity lies beyond what it reports:
// READ NATIVE MAX ADDRESS (EXT) and DEVICE CONFIGURATION IDENTIFY through
// SCSI ATA PASS-THROUGH, and NVMe Identify for the controller, the
// namespaces and the active namespace list. All are reads; nothing that
// sets, restores or freezes a maximum is ever sent.
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/capacity_layout.h"
#include "platform/linux/identity/capacity_ask.h"
#include "platform/linux/identity/capacity_decode.h"
#include "platform/linux/identity/nvme_identify.h"
#include "platform/linux/transport/sg_io.h"

namespace {

constexpr unsigned command_timeout_ms = 250;
// A controller with more namespaces than this has the rest counted through its total.
constexpr int max_other_namespaces = 16;

// One ATA PASS-THROUGH (16) from the device, or without data. Sense data
// is what CK_COND asks for: the registers the command returned.
SgReply pass_through(int fd, const uint8_t (&cdb)[16], void* data, size_t length)
{
    return sg_pass_through(fd, SgCommand{cdb, sizeof cdb, data ? SgDirection::from_device : SgDirection::none, data,
                                         length, command_timeout_ms});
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
    AtaRegisters registers{};
    SgReply r = pass_through(fd, cdb, nullptr, 0);
    if (r.completion == Completion::checked) {
        SenseAnswer sense{};
        std::memcpy(sense.bytes, r.sense, std::min(r.sense_length, sizeof sense.bytes));
        decode_ata_return(sense, std::min(r.sense_length, sizeof sense.bytes), ext, registers);
    }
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
    std::memset(words, 0, sizeof words);
    if (pass_through(fd, cdb, answer.get(), sizeof *answer).completion != Completion::done) return false;
    return decode_dco_identify(*answer, sizeof *answer, words);
}

// One Identify into `data` (4096 bytes); false unless the controller answered it whole.
bool identify_whole(int fd, uint32_t cns, uint32_t nsid, void* data)
{
    return nvme_identify(fd, cns, nsid, data, command_timeout_ms).completion == Completion::done;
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
    if (!identify_whole(fd, 0x01, 0, &a->controller) ||
        !decode_controller_capacity(a->controller, sizeof a->controller, controller))
        return;
    if (!identify_whole(fd, 0x00, own_id, &a->ns) || !decode_namespace(a->ns, sizeof a->ns, own)) return;

    uint32_t ids[max_other_namespaces + 1];
    int listed = 0;
    // A controller before version 1.1 has no list: its total still counts.
    if (identify_whole(fd, 0x02, 0, &a->list)) listed = decode_namespace_list(a->list, sizeof a->list, ids, max_other_namespaces + 1);
    NvmeNamespaceSize others[max_other_namespaces + 1];
    int other_count = 0;
    for (int i = 0; i < listed && other_count < max_other_namespaces; ++i) {
        if (ids[i] == own_id) continue;
        NvmeNamespaceSize size{};
        if (identify_whole(fd, 0x00, ids[i], &a->ns) && decode_namespace(a->ns, sizeof a->ns, size)) others[other_count++] = size;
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
