// The sector editor's search against a verify pass's reading of the same
// image: both read 4 MiB spans through the drive layer; the search looks
// through each for a text that is not there, once with case and once
// without. Its goal is the verify pass's rate.
//
//   build/search_bench [--size=MiB] [--dir=DIR]    (default 1024 MiB in /dev/shm)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_tools.h"
#include "drive/bios_disk.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/actions.h"
#include "edit/editor.h"
#include "edit/pattern.h"
#include "edit/search_run.h"
#include "platform/linux/disks/disk_list.h"
#include "session/session.h"

namespace {

double verify_rate(uint64_t bytes)
{
    uint32_t span = span_limit(editor.record);
    double start = now();
    for (uint64_t lba = 0; lba < editor.total_sectors; lba += span) {
        uint32_t n = editor.total_sectors - lba < span ? uint32_t(editor.total_sectors - lba) : span;
        if (verify_span(editor.record, lba, n) != disk_ok) return -1;
    }
    return double(bytes) / (now() - start) / 1e9;
}

double search_rate(uint64_t bytes, bool ignore_case)
{
    search.ignore_case = ignore_case;
    parse_pattern("zzqqxxwwyy", false, search.pattern);
    double start = now();
    SearchResult r = run_search(0, 0);
    double seconds = now() - start;
    return r.kind == SearchResult::not_found ? double(bytes) / seconds / 1e9 : -1;
}

}

int main(int argc, char** argv)
{
    uint64_t mib = 1024;
    std::string dir = "/dev/shm";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) mib = std::strtoull(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
        else {
            std::fprintf(stderr, "usage: search_bench [--size=MiB] [--dir=DIR]\n");
            return 2;
        }
    }
    cleanup_on_signal();
    std::string image = dir + "/velqor-search-bench.img";
    remove_on_signal(image);
    {
        // Random-looking bytes, so that no byte of the text is rare.
        int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<uint8_t> block(1 << 20);
        uint32_t x = 1;
        for (uint8_t& b : block) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
        for (uint64_t i = 0; i < mib; ++i)
            if (fd < 0 || write(fd, block.data(), block.size()) != ssize_t(block.size())) {
                std::fprintf(stderr, "search_bench: cannot write %s\n", image.c_str());
                return 1;
            }
        close(fd);
    }
    std::string error;
    if (linux_disks_open_viewing(error, image.c_str()) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        unlink(image.c_str());
        return 1;
    }
    transfer_buffer = allocate_transfer_buffer(transfer_buffer_size);
    open_span_buffer();
    session.drive_count = 1;
    if (!open_editor_disk(0)) return 1;
    uint64_t bytes = mib << 20;
    // Each once first, so the page cache holds the image for all of them.
    verify_rate(bytes);
    double verify = verify_rate(bytes), exact = search_rate(bytes, false), folded = search_rate(bytes, true);
    std::printf("verify spans   %6.2f GB/s\n", verify);
    std::printf("search exact   %6.2f GB/s  (%.2f of verify)\n", exact, exact / verify);
    std::printf("search folded  %6.2f GB/s  (%.2f of verify)\n", folded, folded / verify);
    linux_disks_close();
    unlink(image.c_str());
    return 0;
}
