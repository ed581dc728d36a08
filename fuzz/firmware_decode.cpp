// Whatever bytes a disk answers about its own erase, decoded as the Linux
// machine does: the decoders must keep to their layouts, never read past
// what was received, and never offer an action of another family.
//
// Input: byte 0 picks the decoder, bytes 1-2 the length received, the rest
// is the answer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/firmware/firmware_decode.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "firmware decode: %s\n", what);
    std::abort();
}

constexpr uint32_t nvme_actions = fw_bit(fw_nvme_sanitize_crypto) | fw_bit(fw_nvme_sanitize_block) |
                                  fw_bit(fw_nvme_sanitize_overwrite) | fw_bit(fw_nvme_format_user_data) |
                                  fw_bit(fw_nvme_format_crypto);
constexpr uint32_t ata_actions = fw_bit(fw_ata_sanitize_crypto) | fw_bit(fw_ata_sanitize_block) |
                                 fw_bit(fw_ata_sanitize_overwrite) | fw_bit(fw_ata_security_erase) |
                                 fw_bit(fw_ata_security_erase_enhanced);

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    uint8_t pick = data[0] % 5;
    size_t received = size_t(data[1] | data[2] << 8);
    data += 3;
    size -= 3;
    switch (pick) {
    case 0: {
        auto c = std::make_unique<NvmeIdentifyController>();
        std::memset(c.get(), 0, sizeof *c);
        std::memcpy(c.get(), data, std::min(size, sizeof *c));
        FirmwareOffer o{};
        decode_nvme_offer(*c, std::min(received, sizeof *c), o);
        check((o.actions & ~nvme_actions) == 0, "an NVMe answer offers another family's action");
        check(!(o.actions & fw_bit(fw_nvme_format_crypto)) || (o.actions & fw_bit(fw_nvme_format_user_data)),
              "a crypto format without the format command");
        break;
    }
    case 1: {
        NvmeSanitizeLog l{};
        std::memcpy(&l, data, std::min(size, sizeof l));
        FirmwareStatus s = decode_sanitize_log(l, std::min(received, sizeof l));
        check(s.state <= fw_failed, "a state out of range");
        FirmwareOffer o{};
        apply_sanitize_log(l, std::min(received, sizeof l), o);
        break;
    }
    case 2: {
        uint16_t w[256] = {};
        std::memcpy(w, data, std::min(size, sizeof w));
        FirmwareOffer o{};
        decode_ata_offer(w, o);
        check((o.actions & ~ata_actions) == 0, "an ATA answer offers another family's action");
        check(!(o.security_frozen && (o.actions & fw_bit(fw_ata_security_erase))), "a frozen disk offered the erase");
        break;
    }
    case 3: {
        AtaRegisters r{};
        std::memcpy(&r, data, std::min(size, sizeof r));
        r.answered = size > 0 && (data[0] & 1);
        check(decode_ata_sanitize_status(r).state <= fw_failed, "a state out of range");
        break;
    }
    default: {
        // Only the bytes received are handed over, as SG_IO leaves them.
        size_t n = std::min(received, size);
        auto copy = std::make_unique<uint8_t[]>(n + 1);
        std::memcpy(copy.get(), data, n);
        FirmwareStatus s = decode_sanitize_sense(copy.get(), n);
        check(s.state <= fw_failed, "a state out of range");
        decode_supported_command(copy.get(), n);
        break;
    }
    }
    return 0;
}
