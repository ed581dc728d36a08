// Answer layouts of the capacity questions and their decoding: the ATA
// return registers in the sense data of an ATA PASS-THROUGH, the DEVICE
// CONFIGURATION IDENTIFY block, and NVMe Identify Controller, Identify
// Namespace and the active namespace list. Pure: fed bytes, no I/O.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/linux/identity/identify_decode.h"
#include "platform/outside_capacity.h"

// The registers an ATA command returned.
struct AtaRegisters {
    bool answered;          // the disk answered, with or without an error
    uint8_t status;         // ERR (01h) set: the disk refused the command
    uint8_t error;
    uint8_t device;         // bits 3-0: LBA 27-24 of a 28-bit answer
    uint8_t lba[6];         // LBA 7-0 up to 47-40
    uint8_t count[2];       // count 7-0 and 15-8
};

// Sense data as SG_IO returns it: descriptor format (72h/73h) carries the
// ATA Status Return descriptor (09h) with every LBA byte; fixed format
// (70h/71h) carries LBA 23-0 and a flag for the rest.
struct SenseAnswer {
    uint8_t bytes[32];
};
static_assert(sizeof(SenseAnswer) == 32);

// The registers of a command run with CK_COND, from the first `received`
// bytes. False (out all zero) when the sense data holds no ATA return, or
// a fixed-format one whose upper LBA bytes an EXT command needs are lost.
bool decode_ata_return(const SenseAnswer& s, size_t received, bool ext, AtaRegisters& out);

// DEVICE CONFIGURATION IDENTIFY: 256 little-endian words.
struct DcoIdentifyAnswer {
    uint8_t bytes[512];
};
static_assert(sizeof(DcoIdentifyAnswer) == 512);

// The words as the data register would deliver them. Anything short of the
// whole 512 bytes, or all zero, is no answer.
bool decode_dco_identify(const DcoIdentifyAnswer& a, size_t received, uint16_t (&words)[256]);

// Identify Controller (CNS 01h), the capacity fields.
constexpr size_t nvme_total_capacity_at = 280;       // bytes 280-295: TNVMCAP, bytes, little-endian
constexpr size_t nvme_unallocated_capacity_at = 296; // bytes 296-311: UNVMCAP
static_assert(nvme_unallocated_capacity_at + 16 <= sizeof(NvmeIdentifyController));

struct NvmeControllerCapacity {
    uint64_t total_bytes;           // 0: not reported
    uint64_t unallocated_bytes;
};
// Each 128-bit count, held at 2^64 - 1 when it is larger. False (all
// zero) for an answer that does not reach byte 311.
bool decode_controller_capacity(const NvmeIdentifyController& c, size_t received, NvmeControllerCapacity& out);

// Identify Namespace (CNS 00h).
struct NvmeIdentifyNamespace {
    uint8_t size[8];                // bytes 0-7: NSZE, in logical blocks
    uint8_t capacity[8];            // bytes 8-15: NCAP
    uint8_t utilization[8];         // bytes 16-23: NUSE
    uint8_t features;               // byte 24: NSFEAT
    uint8_t format_count;           // byte 25: NLBAF, formats less one
    uint8_t formatted;              // byte 26: FLBAS; bits 3-0 the format, bits 6-5 its bits 5-4
    uint8_t other[101];             // bytes 27-127
    uint8_t formats[64][4];         // bytes 128-383: LBAF; byte 2 the block size as a power of two
    uint8_t rest[4096 - 384];
};
static_assert(sizeof(NvmeIdentifyNamespace) == 4096);

struct NvmeNamespaceSize {
    uint64_t blocks;
    uint32_t block_bytes;
};
// The size in blocks and the block size of the format in use. False (all
// zero) for a namespace of no blocks, a format beyond those it lists, or a
// block size outside 512 bytes to 64 KiB.
bool decode_namespace(const NvmeIdentifyNamespace& n, size_t received, NvmeNamespaceSize& out);

// Active Namespace ID list (CNS 02h): ascending identifiers, ended by 0.
struct NvmeNamespaceList {
    uint8_t ids[1024][4];           // little-endian
};
static_assert(sizeof(NvmeNamespaceList) == 4096);

// Up to `max` identifiers into `ids`, up to the list's end; the
// broadcast identifier (FFFFFFFFh) is left out. The count.
int decode_namespace_list(const NvmeNamespaceList& l, size_t received, uint32_t* ids, int max);

// The controller's capacity outside namespace `own`, in own's blocks: the
// other namespaces (the sum of those listed, or what the total leaves
// besides own and the unallocated capacity, whichever is more) and the
// unallocated capacity (at most what the total leaves besides own).
OutsideCapacity nvme_outside_capacity(const NvmeControllerCapacity& c, const NvmeNamespaceSize& own,
                                      const NvmeNamespaceSize* others, int other_count);
