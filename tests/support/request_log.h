// What the runs of the real program read back from its request log
// (VELQOR_DISK_LOG) and its screens.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/tmux_harness.h"

// The end (LBA + count) of the furthest write to 80h the log records as
// done, by int 13h or in a span.
inline uint64_t furthest_write(const std::string& log)
{
    std::istringstream in(read_file(log));
    uint64_t end = 0;
    for (std::string line; std::getline(in, line);) {
        unsigned long long lba = 0;
        unsigned count = 0, status = 1;
        bool logged =
            std::sscanf(line.c_str(), "int13 43h drive 80h lba %llu count %u status %xh", &lba, &count, &status) == 3 ||
            std::sscanf(line.c_str(), "span 43h drive 80h lba %llu count %u status %xh", &lba, &count, &status) == 3;
        if (logged && status == 0) end = std::max<uint64_t>(end, lba + count);
    }
    return end;
}

// How many times `what` stands in `text`, not overlapping.
inline size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Span requests of `function` (43h write, 44h verify) to 80h that failed.
inline size_t failed_spans(const std::string& log, unsigned function)
{
    std::istringstream in(read_file(log));
    size_t failed = 0;
    for (std::string line; std::getline(in, line);) {
        unsigned f = 0, status = 0;
        if (std::sscanf(line.c_str(), "span %xh drive 80h lba %*u count %*u status %xh", &f, &status) == 2 &&
            f == function && status != 0)
            ++failed;
    }
    return failed;
}
