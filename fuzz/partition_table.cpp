// Partition tables as a disk hands them over: the MBR (or an extended boot
// record), a GPT header and its entry array. Only the pure decoders are
// called; nothing is read from a disk.
//
// Input: the first 512 bytes a table sector, the next 512 a GPT header,
// the rest an entry array.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "edit/gpt.h"
#include "edit/partition_table.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "partition table: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> table(data, data + std::min<size_t>(size, 512));
    MbrTable mbr = decode_mbr(table);
    check(table.size() == 512 || !mbr.signature_ok, "a short sector with a signature");
    for (const MbrEntry& e : mbr.entries) {
        check(e.first_chs.sector < 64 && e.first_chs.cylinder < 1024, "a CHS address out of its fields");
        check(partition_type_name(e.type) != nullptr, "a type without a name");
    }
    // Any link the walk follows leads forward and stays inside the extended
    // partition, so no chain loops.
    uint64_t base = 63, length = 1u << 20;
    for (uint64_t ebr : {base, base + 1000}) {
        EbrStep step = ebr_step(mbr, ebr, base, length);
        check(step.next_ebr == 0 || (step.next_ebr > ebr && step.next_ebr < base + length), "a link astray");
        check(!step.has_logical || step.logical.first >= ebr, "a logical partition before its record");
    }

    if (size < 1024) return 0;
    GptHeader h = decode_gpt_header({data + 512, 512});
    check(h.header_size >= 92 && h.header_size <= 512 ? true : !h.header_crc_ok, "a CRC over a size that cannot be");
    uint64_t bytes = gpt_entries_bytes(h);
    check(bytes == 0 || (bytes <= (4u << 20) && h.entry_size >= 128), "an entry array of a size not read");
    std::span<const uint8_t> array(data + 1024, size - 1024);
    if (gpt_entries_crc_ok(h, array)) check(bytes != 0 && array.size() >= bytes, "a CRC over bytes not there");
    for (size_t at = 0; at + 128 <= array.size() && at < 16 * 128; at += 128) {
        GptEntry e = decode_gpt_entry(array.subspan(at, 128));
        check(e.name.size() <= 36, "a name longer than its field");
        check(guid_text(e.type).size() == 36, "a GUID text of another length");
        check(gpt_type_name(e.type) != nullptr, "a type without a name");
    }
    return 0;
}
