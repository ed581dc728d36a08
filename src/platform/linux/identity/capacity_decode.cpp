/*
 * Turns raw answer bytes into checked numbers and keeps no state between calls. Decoders that fill
 * a struct or the word array clear it first and return false on a short or implausible answer, so
 * the caller finds zeros instead of half an answer. ATA sense data goes to one of two parsers by
 * its format code. The NVMe sizes meet in nvme_outside_capacity, whose sums stop at the 64-bit
 * limit or at zero instead of wrapping.
 */
#include "platform/linux/identity/capacity_decode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t ata_return_descriptor = 0x09;
constexpr size_t ata_return_length = 14;        // descriptor code, length 0Ch, 12 bytes
constexpr uint8_t key_recovered = 0x01, key_aborted = 0x0B;

uint64_t little_endian(const uint8_t* p, size_t n)
{
    // Runs from the last byte down, so 34h 12h gives 1234h whatever the host's byte order; n may
    // be at most 8.
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
}

// A 128-bit little-endian count, held at 2^64 - 1 when larger.
uint64_t count128(const uint8_t* p)
{
    // A bit set in the upper eight bytes means at least 2^64, which the result cannot hold.
    for (size_t i = 8; i < 16; ++i)
        if (p[i]) return UINT64_MAX;
    return little_endian(p, 8);
}

// The test for b = 0 comes first because it guards the division.
uint64_t saturating_multiply(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

bool descriptor_return(const uint8_t* s, size_t length, AtaRegisters& out)
{
    if (length < 8) return false;
    // Byte 7 counts what follows the 8-byte header, but the bytes received may end sooner. With
    // s[7] = 14 and 32 bytes received, end is 22, just enough for one ATA return descriptor at 8.
    size_t end = std::min(length, size_t(8) + s[7]);
    for (size_t at = 8; at + 2 <= end; at += size_t(s[at + 1]) + 2) {
        if (s[at] != ata_return_descriptor) continue;
        // A descriptor that is cut off is refused here, before d[13] is read.
        if (s[at + 1] < ata_return_length - 2 || at + ata_return_length > end) return false;
        const uint8_t* d = s + at;
        // Bytes 6 to 11 alternate the high and the low byte of each LBA register pair.
        out = AtaRegisters{true, d[13], d[3], d[12], {d[7], d[9], d[11], d[6], d[8], d[10]}, {d[5], d[4]}};
        return true;
    }
    return false;
}

bool fixed_return(const uint8_t* s, size_t length, bool ext, AtaRegisters& out)
{
    if (length < 14) return false;
    uint8_t key = s[2] & 0x0F;
    // Recovered error counts only with code 00h/1Dh, ATA pass-through information available; an
    // aborted command is taken whatever its additional code.
    bool information = key == key_recovered && s[12] == 0x00 && s[13] == 0x1D;
    if (!information && key != key_aborted) return false;
    // The upper bytes of an EXT answer do not fit this format.
    if (ext && (s[8] & 0x20)) return false;
    // This format orders its bytes error, status, device, count from byte 3. The upper LBA bytes
    // are left zero; a 28-bit answer has its top four bits in the device register.
    out = AtaRegisters{true, s[4], s[3], s[5], {s[9], s[10], s[11], 0, 0, 0}, {s[6], 0}};
    return true;
}

}

bool decode_ata_return(const SenseAnswer& s, size_t received, bool ext, AtaRegisters& out)
{
    out = AtaRegisters{};
    size_t length = std::min(received, sizeof s.bytes);
    if (length == 0) return false;
    // Bit 7 is not part of the format code; in fixed format it is the VALID flag, so F0h is read
    // as 70h.
    uint8_t format = s.bytes[0] & 0x7F;
    bool ok = false;
    if (format == 0x72 || format == 0x73) ok = descriptor_return(s.bytes, length, out);
    else if (format == 0x70 || format == 0x71) ok = fixed_return(s.bytes, length, ext, out);
    if (!ok) out = AtaRegisters{};
    return ok;
}

bool decode_dco_identify(const DcoIdentifyAnswer& a, size_t received, uint16_t (&words)[256])
{
    std::memset(words, 0, sizeof words);
    if (received < sizeof a.bytes) return false;
    if (std::all_of(a.bytes, a.bytes + sizeof a.bytes, [](uint8_t b) { return b == 0; })) return false;
    for (int w = 0; w < 256; ++w) words[w] = uint16_t(a.bytes[2 * w] | a.bytes[2 * w + 1] << 8);
    return true;
}

bool decode_controller_capacity(const NvmeIdentifyController& c, size_t received, NvmeControllerCapacity& out)
{
    out = NvmeControllerCapacity{};
    if (received < nvme_unallocated_capacity_at + 16) return false;
    auto bytes = reinterpret_cast<const uint8_t*>(&c);
    out.total_bytes = count128(bytes + nvme_total_capacity_at);
    out.unallocated_bytes = count128(bytes + nvme_unallocated_capacity_at);
    return true;
}

bool decode_namespace(const NvmeIdentifyNamespace& n, size_t received, NvmeNamespaceSize& out)
{
    out = NvmeNamespaceSize{};
    if (received < offsetof(NvmeIdentifyNamespace, rest)) return false;
    // The format index is split: for 25h the low bits give 5 and bits 6-5 give 1, so the index is
    // 16 + 5 = 21. It cannot pass 63, the last entry of formats.
    unsigned format = (n.formatted & 0x0F) | (n.formatted >> 5 & 0x03) << 4;
    // format_count is one less than the number of formats, so an index equal to it is still valid.
    if (format > n.format_count) return false;
    unsigned shift = n.formats[format][2];
    if (shift < 9 || shift > 16) return false;
    uint64_t blocks = little_endian(n.size, sizeof n.size);
    if (blocks == 0) return false;
    out = NvmeNamespaceSize{blocks, uint32_t(1) << shift};
    return true;
}

int decode_namespace_list(const NvmeNamespaceList& l, size_t received, uint32_t* ids, int max)
{
    int count = 0;
    size_t entries = std::min(received, sizeof l.ids) / 4;
    for (size_t i = 0; i < entries && count < max; ++i) {
        uint32_t id = uint32_t(little_endian(l.ids[i], 4));
        if (id == 0) break;
        // The broadcast identifier is skipped without ending the list, unlike 0.
        if (id != 0xFFFFFFFF) ids[count++] = id;
    }
    return count;
}

OutsideCapacity nvme_outside_capacity(const NvmeControllerCapacity& c, const NvmeNamespaceSize& own,
                                      const NvmeNamespaceSize* others, int other_count)
{
    // Both results are divided by this block size.
    if (own.block_bytes == 0) return OutsideCapacity{0, 0};
    uint64_t own_bytes = saturating_multiply(own.blocks, own.block_bytes);
    uint64_t listed = 0;
    for (int i = 0; i < other_count; ++i)
        listed = saturating_add(listed, saturating_multiply(others[i].blocks, others[i].block_bytes));
    uint64_t unallocated = c.unallocated_bytes;
    uint64_t other_bytes = listed;
    if (c.total_bytes != 0) {
        // With a total of 1000, own 400, unallocated 100 and 200 listed, 600 lies beside own;
        // unallocated stays 100 and the others become max(200, 500) = 500. Were own larger than
        // the total, this would be 0 and only the listed sum would count.
        uint64_t beside_own = less(c.total_bytes, own_bytes);
        unallocated = std::min(unallocated, beside_own);
        // Namespaces not attached to this controller are in the total, not in the list.
        other_bytes = std::max(listed, less(beside_own, unallocated));
    }
    return OutsideCapacity{other_bytes / own.block_bytes, unallocated / own.block_bytes};
}
