// FAT directory sectors and FAT sectors as a disk hands them over. Only the
// pure decoders are called.
//
// Input: directory bytes (any length); the same bytes as a FAT sector of
// each width.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "edit/boot_record.h"
#include "edit/directory.h"
#include "edit/fat_table.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "directory: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    DirListing listing = decode_directory(bytes);
    uint32_t previous = 0;
    bool first = true;
    for (const DirEntry& e : listing.entries) {
        check(size_t(e.index) * 32 + 32 <= size, "an entry past the bytes");
        check(first || e.index > previous, "entries out of order");
        check(e.name.size() == 8 && e.extension.size() == 3, "a short name of another length");
        // Twenty pieces of thirteen characters at most.
        check(e.long_name.size() <= 260, "a long name longer than its pieces");
        check(!short_name_text(e).empty() || e.name == "        ", "a name lost");
        previous = e.index;
        first = false;
    }
    if (looks_like_directory(bytes)) check(!listing.entries.empty(), "a directory without entries");

    std::span<const uint8_t> sector = bytes.first(std::min<size_t>(size, 512));
    for (VolumeKind kind : {VolumeKind::fat12, VolumeKind::fat16, VolumeKind::fat32}) {
        for (uint32_t index : {0u, 1u, 7u}) {
            std::vector<FatEntry> entries = decode_fat_sector(kind, index, sector, bytes.subspan(sector.size()));
            for (size_t i = 1; i < entries.size(); ++i) check(entries[i].cluster == entries[i - 1].cluster + 1, "a cluster skipped");
            for (const FatEntry& e : entries) check(e.value <= 0x0FFFFFFF, "a value past 28 bits");
        }
    }
    return 0;
}
