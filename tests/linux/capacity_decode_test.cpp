// Decoding the capacity answers as real disks and controllers lay them out:
// the ATA return registers in SG_IO's sense data, the DCO IDENTIFY block,
// and NVMe Identify Controller, Identify Namespace and the namespace list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/linux/identity/capacity_decode.h"
#include "support/ata_blocks.h"

namespace {

// Feeds hand-built device answers to the capacity decoders and checks the numbers that come out.
// Answers are laid out byte by byte at the offsets a device uses, so the tests cover the
// structures' layout as well as the arithmetic. The received length is passed apart from the
// buffer, which lets a complete answer be presented as one cut short. Most decoders run over a
// table of named cases, and the last test combines controller and namespace sizes into the
// capacity outside one namespace.
SenseAnswer sense_of(std::vector<uint8_t> bytes)
{
    // Bytes after the given ones stay zero. The copy takes its length from the vector, which must
    // therefore not be longer than s.bytes.
    SenseAnswer s{};
    std::memcpy(s.bytes, bytes.data(), bytes.size());
    return s;
}

struct ReturnCase {
    const char* name;
    std::vector<uint8_t> sense;
    size_t received;                // 0: the whole of `sense`
    bool ext;
    bool decoded;
    uint8_t status, error, device;
    // Lowest byte first: 2F 60 38 3A is 3A38602Fh, or 976773167. For a 28-bit command bits 27-24
    // stay in device, so byte 3 is 0 here.
    std::array<uint8_t, 6> lba;
};

// decoded says that the registers arrived, not that the command worked: the aborted case decodes,
// and its status 51h tells of the failure. Fixed format has room for 24 LBA bits. With flags 80h
// the address 0FFFFFh is whole; A0h adds 20h, meaning that upper LBA bytes were not zero, so
// decoding must fail rather than give 38602Fh. The descriptor case cut at 16 bytes lacks the end
// of an answer of 8 + 14 = 22.
const ReturnCase return_cases[] = {
    // READ NATIVE MAX EXT of a 500 GB disk, max LBA 3A38602Fh: RECOVERED
    // ERROR, ATA PASS THROUGH INFORMATION AVAILABLE, the 09h descriptor
    // with LBA 31-24, 7-0, 39-32, 15-8, 47-40, 23-16 in bytes 6 to 11.
    {"descriptor, EXT",
     {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01, 0x00, 0, 0, 0x3A, 0x2F, 0x00, 0x60, 0x00, 0x38, 0x40,
      0x50},
     0, true, true, 0x50, 0x00, 0x40, {0x2F, 0x60, 0x38, 0x3A, 0x00, 0x00}},
    // READ NATIVE MAX of a 40 GB disk, max LBA 4A8B56Fh: bits 27-24 in the device byte.
    {"descriptor, 28-bit",
     {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x00, 0, 0, 0x00, 0x6F, 0x00, 0xB5, 0x00, 0xA8, 0xE4,
      0x50},
     0, false, true, 0x50, 0x00, 0xE4, {0x6F, 0xB5, 0xA8, 0, 0, 0}},
    // The same in fixed format: error, status, device, count in bytes 3-6,
    // flags and LBA 7-0, 15-8, 23-16 in bytes 8-11, ASC/ASCQ 00h/1Dh.
    {"fixed, 28-bit", {0x70, 0, 0x01, 0x00, 0x50, 0xE4, 0x00, 0x0A, 0x00, 0x6F, 0xB5, 0xA8, 0x00, 0x1D}, 0, false, true,
     0x50, 0x00, 0xE4, {0x6F, 0xB5, 0xA8, 0, 0, 0}},
    {"fixed, EXT that fits", {0x70, 0, 0x01, 0x00, 0x50, 0x40, 0x00, 0x0A, 0x80, 0xFF, 0xFF, 0x0F, 0x00, 0x1D}, 0, true,
     true, 0x50, 0x00, 0x40, {0xFF, 0xFF, 0x0F, 0, 0, 0}},
    {"fixed, EXT with its upper bytes lost", {0x70, 0, 0x01, 0x00, 0x50, 0x40, 0x00, 0x0A, 0xA0, 0x2F, 0x60, 0x38, 0x00, 0x1D},
     0, true, false, 0, 0, 0, {}},
    // The disk refused it: ABORTED COMMAND, status 51h, error 04h.
    {"descriptor, aborted",
     {0x72, 0x0B, 0x00, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x51}, 0, true, true,
     0x51, 0x04, 0x40, {}},
    // The translation layer refused the pass-through: no ATA registers.
    {"fixed, invalid field in CDB", {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00}, 0, false, false, 0, 0, 0, {}},
    {"descriptor without ATA return",
     {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0x08, 0x02, 0x06, 0, 0, 0, 0, 0, 0}, 0, false, false, 0, 0, 0, {}},
    {"descriptor cut short",
     {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x01, 0x00, 0, 0, 0x3A, 0x2F, 0x00, 0x60, 0x00, 0x38, 0x40,
      0x50},
     16, true, false, 0, 0, 0, {}},
    {"descriptor length past the buffer",
     {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0xFF, 0x02, 0xFE}, 0, true, false, 0, 0, 0, {}},
    {"nothing", {}, 0, false, false, 0, 0, 0, {}},
};

TEST(CapacityDecode, AtaReturnRegistersFromSenseData)
{
    for (const ReturnCase& c : return_cases) {
        SCOPED_TRACE(c.name);
        AtaRegisters r{};
        size_t received = c.received ? c.received : c.sense.size();
        EXPECT_EQ(decode_ata_return(sense_of(c.sense), received, c.ext, r), c.decoded);
        EXPECT_EQ(r.answered, c.decoded);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.device, c.device);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r.lba[i], c.lba[i]) << "byte " << i;
    }
}

TEST(CapacityDecode, DcoIdentifyBlockBecomesDataRegisterWords)
{
    AtaBlock block = overlay_block(976773167 + 5000);
    DcoIdentifyAnswer a{};
    for (int w = 0; w < 256; ++w) {
        // The low byte of each word goes first, whatever the byte order of the host.
        a.bytes[2 * w] = uint8_t(block[size_t(w)]);
        a.bytes[2 * w + 1] = uint8_t(block[size_t(w)] >> 8);
    }
    uint16_t words[256];
    ASSERT_TRUE(decode_dco_identify(a, sizeof a, words));
    for (int w = 0; w < 256; ++w) EXPECT_EQ(words[w], block[size_t(w)]) << "word " << w;
    // The sum is 3A3873B7h, so word 3 holds 73B7h and word 4 holds 3A38h.
    EXPECT_EQ(words[3] | uint64_t(words[4]) << 16, 976773167u + 5000);

    // words still holds the values of the successful call, so the zero found below shows that a
    // failed call clears them.
    EXPECT_FALSE(decode_dco_identify(a, 511, words));
    EXPECT_EQ(words[3], 0) << "a short answer leaves nothing";
    DcoIdentifyAnswer zero{};
    EXPECT_FALSE(decode_dco_identify(zero, sizeof zero, words));
}

void put_le(uint8_t* at, uint64_t v, size_t n)
{
    // The test on i keeps the shift below 64 bits, beyond which it is undefined; in a 16-byte
    // field the upper 8 bytes become zero.
    for (size_t i = 0; i < n; ++i) at[i] = i < 8 ? uint8_t(v >> (8 * i)) : 0;
}

TEST(CapacityDecode, ControllerCapacityFromBytes280To311)
{
    NvmeIdentifyController c{};
    auto bytes = reinterpret_cast<uint8_t*>(&c);
    put_le(bytes + 280, 1024209543168, 16);     // TNVMCAP: a 1 TB controller
    put_le(bytes + 296, 512104771584, 16);      // UNVMCAP: half of it in no namespace
    NvmeControllerCapacity out{};
    ASSERT_TRUE(decode_controller_capacity(c, sizeof c, out));
    EXPECT_EQ(out.total_bytes, 1024209543168u);
    EXPECT_EQ(out.unallocated_bytes, 512104771584u);

    // Byte 288 is the lowest of the field's upper half, so the total no longer fits 64 bits and is
    // held at the maximum instead of wrapping.
    bytes[280 + 8] = 1;                         // beyond 2^64 bytes
    ASSERT_TRUE(decode_controller_capacity(c, sizeof c, out));
    EXPECT_EQ(out.total_bytes, UINT64_MAX);
    // The second field ends with byte 311, so 312 bytes are needed, and one fewer clears the
    // result.
    EXPECT_FALSE(decode_controller_capacity(c, 311, out));
    EXPECT_EQ(out.unallocated_bytes, 0u);
}

struct NamespaceCase {
    const char* name;
    uint64_t size;
    // format_count is one less than the number of formats. In formatted, bits 0-3 are the low part
    // of the index, bit 4 concerns metadata and bits 5-6 are the high part: 21h gives 1 + 16 = 17,
    // and 11h gives 1.
    uint8_t format_count, formatted;
    std::vector<std::pair<int, uint8_t>> formats;   // index, block size as a power of two
    bool decoded;
    uint64_t blocks;
    uint32_t block_bytes;
};

const NamespaceCase namespace_cases[] = {
    {"512-byte blocks", 1000215216, 1, 0x00, {{0, 9}, {1, 12}}, true, 1000215216, 512},
    {"4 KiB format chosen", 125026902, 1, 0x01, {{0, 9}, {1, 12}}, true, 125026902, 4096},
    {"metadata bit ignored", 125026902, 1, 0x11, {{0, 9}, {1, 12}}, true, 125026902, 4096},
    {"format index with its high bits", 4096, 17, 0x21, {{17, 12}}, true, 4096, 4096},
    {"format beyond those listed", 4096, 0, 0x01, {{1, 12}}, false, 0, 0},
    {"unused format", 4096, 1, 0x01, {{0, 9}}, false, 0, 0},
    {"block size too large", 4096, 0, 0x00, {{0, 20}}, false, 0, 0},
    {"no blocks", 0, 0, 0x00, {{0, 9}}, false, 0, 0},
};

NvmeIdentifyNamespace namespace_of(const NamespaceCase& c)
{
    NvmeIdentifyNamespace n{};
    put_le(n.size, c.size, 8);
    put_le(n.capacity, c.size, 8);
    n.format_count = c.format_count;
    n.formatted = c.formatted;
    // Byte 2 of a format entry is the block size as a power of two: 9 for 512 bytes, 12 for 4096.
    for (auto [index, shift] : c.formats) n.formats[index][2] = shift;
    return n;
}

TEST(CapacityDecode, NamespaceSizeInTheFormatInUse)
{
    for (const NamespaceCase& c : namespace_cases) {
        SCOPED_TRACE(c.name);
        // Starts at 1 and 1 so that a refused answer has to be seen setting both to zero.
        NvmeNamespaceSize out{1, 1};
        EXPECT_EQ(decode_namespace(namespace_of(c), sizeof(NvmeIdentifyNamespace), out), c.decoded);
        EXPECT_EQ(out.blocks, c.blocks);
        EXPECT_EQ(out.block_bytes, c.block_bytes);
    }
    NvmeNamespaceSize out{};
    EXPECT_FALSE(decode_namespace(namespace_of(namespace_cases[0]), 383, out)) << "cut before the formats end";
}

TEST(CapacityDecode, ActiveNamespaceListUpToItsEnd)
{
    NvmeNamespaceList l{};
    // FFFFFFFFh is the broadcast value, not a namespace, and is skipped; 0 ends the list, so 9 is
    // not reached.
    const uint32_t listed[] = {1, 2, 0xFFFFFFFF, 7, 0, 9};
    for (size_t i = 0; i < std::size(listed); ++i) put_le(l.ids[i], listed[i], 4);
    uint32_t ids[8] = {};
    ASSERT_EQ(decode_namespace_list(l, sizeof l, ids, 8), 3);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[2], 7u);
    EXPECT_EQ(decode_namespace_list(l, sizeof l, ids, 2), 2) << "no more than asked";
    // Seven bytes hold one whole 4-byte number and part of the next.
    EXPECT_EQ(decode_namespace_list(l, 7, ids, 8), 1) << "no further than received";

    NvmeNamespaceList full{};
    for (uint32_t i = 0; i < 1024; ++i) put_le(full.ids[i], i + 1, 4);
    std::vector<uint32_t> many(2000);
    EXPECT_EQ(decode_namespace_list(full, sizeof full, many.data(), 2000), 1024) << "no end marker: the list's size";
}

struct OutsideCase {
    const char* name;
    NvmeControllerCapacity controller;
    NvmeNamespaceSize own;
    std::vector<NvmeNamespaceSize> others;
    // Both results are counted in blocks of the namespace's own size, not in bytes.
    uint64_t other_namespaces, unallocated;
};

constexpr uint64_t half_tb_blocks = 1000215216;         // 512-byte blocks of 512 GB
constexpr uint64_t half_tb = half_tb_blocks * 512;

// Without a total the listed sizes are added: 1000 * 4096 / 512 + 24 = 8024. With one, the total
// less the unallocated part and the own namespace gives the others, even where the list shows
// fewer. Unallocated space is limited to what the total leaves beside the own namespace, and a
// total below that namespace gives 0 instead of wrapping. Sums too large stop at UINT64_MAX bytes,
// and a block size of 0 gives zeros, with no division.
const OutsideCase outside_cases[] = {
    {"one namespace holds it all", {half_tb, 0}, {half_tb_blocks, 512}, {}, 0, 0},
    {"half of it unallocated", {2 * half_tb, half_tb}, {half_tb_blocks, 512}, {}, 0, half_tb_blocks},
    {"no total: the listed namespaces", {0, 0}, {half_tb_blocks, 512}, {{1000, 4096}, {24, 512}}, 8024, 0},
    {"the total shows a namespace not listed", {3 * half_tb, half_tb}, {half_tb_blocks, 512}, {{1000, 4096}},
     half_tb_blocks, half_tb_blocks},
    {"unallocated beyond the total", {2 * half_tb, 5 * half_tb}, {half_tb_blocks, 512}, {}, 0, half_tb_blocks},
    {"total below the namespace", {half_tb / 2, 0}, {half_tb_blocks, 512}, {}, 0, 0},
    {"in the namespace's own 4 KiB blocks", {2 * half_tb, half_tb}, {half_tb / 4096, 4096}, {}, 0, half_tb / 4096},
    {"sizes that do not fit", {0, 0}, {1, 512}, {{UINT64_MAX, 4096}, {UINT64_MAX, 4096}}, UINT64_MAX / 512, 0},
    {"no namespace size", {2 * half_tb, half_tb}, {0, 0}, {}, 0, 0},
};

TEST(CapacityDecode, CapacityOutsideTheNamespace)
{
    for (const OutsideCase& c : outside_cases) {
        SCOPED_TRACE(c.name);
        // data() of an empty vector may be null, so a count of 0 has to keep the list from being
        // read.
        OutsideCapacity o = nvme_outside_capacity(c.controller, c.own, c.others.data(), int(c.others.size()));
        EXPECT_EQ(o.other_namespaces, c.other_namespaces);
        EXPECT_EQ(o.unallocated, c.unallocated);
    }
}

}
