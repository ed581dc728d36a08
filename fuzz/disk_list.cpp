// VELQOR_DISKS and the /sys/block names: what the operator and the kernel
// hand the disk list. Only the pure functions are called: nothing is opened.
//
// Input: the value of VELQOR_DISKS; the same bytes split at newlines and
// NULs as a directory listing; the first 8 bytes as a sector count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"

namespace {

void check(bool ok, const char* what)
{
    if (ok) return;
    std::fprintf(stderr, "disk list: %s\n", what);
    std::abort();
}

void check_list(std::string_view value)
{
    std::vector<std::string> paths{"left over"};
    std::string error;
    if (!parse_disk_list(value, paths, error)) {
        check(!error.empty(), "refused without a reason");
        check(paths.empty(), "refused but kept entries");
        return;
    }
    check(!paths.empty(), "accepted with no entry");
    std::string joined;
    for (size_t i = 0; i < paths.size(); ++i) {
        check(!paths[i].empty(), "accepted an empty entry");
        check(paths[i].find(':') == std::string::npos, "entry holds a colon");
        if (i > 0) joined += ':';
        joined += paths[i];
    }
    check(joined == value, "entries do not make up the value");
}

void check_names(std::string_view bytes)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i)
        if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\0') {
            names.emplace_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    size_t offered = 0;
    for (const auto& n : names) {
        if (is_whole_disk_name(n)) ++offered;
        check(!disk_name_less(n, n), "a name sorts before itself");
    }
    // Pairs among the first names only: the fuzzer's time goes to new inputs.
    size_t paired = std::min<size_t>(names.size(), 64);
    for (size_t i = 0; i < paired; ++i)
        for (size_t j = 0; j < paired; ++j)
            check(!(disk_name_less(names[i], names[j]) && disk_name_less(names[j], names[i])),
                  "two names each sort before the other");

    std::vector<std::string> disks = whole_disks(names);
    check(disks.size() == offered, "whole disks lost or added");
    for (size_t i = 0; i < disks.size(); ++i) {
        check(is_whole_disk_name(disks[i]), "offered a name that is no whole disk");
        if (i > 0) check(!disk_name_less(disks[i], disks[i - 1]), "whole disks out of order");
    }
    parse_removable(bytes);
}

void check_geometry(const uint8_t* data, size_t size)
{
    uint64_t sectors = 0;
    std::memcpy(&sectors, data, size < 8 ? size : 8);
    LbaAssistedGeometry g = lba_assisted_geometry(sectors);
    check(g.cylinders >= 1 && g.cylinders <= 1024, "cylinders out of range");
    check(g.heads == 16 || g.heads == 32 || g.heads == 64 || g.heads == 128 || g.heads == 255, "heads");
    check(g.sectors == 63, "sectors per track");
    uint64_t chs = uint64_t(g.cylinders) * g.heads * g.sectors;
    check(chs <= sectors || g.cylinders == 1, "geometry larger than the disk");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_list(bytes);
    check_names(bytes);
    check_geometry(data, size);
    return 0;
}
