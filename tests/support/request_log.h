// What the runs of the real program read back from its request log
// (VELQOR_DISK_LOG) and its screens.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "support/tmux_harness.h"

// The end (LBA + count) of the furthest write to 80h the log records as done.
inline uint64_t furthest_write(const std::string& log)
{
    std::istringstream in(read_file(log));
    uint64_t end = 0;
    for (std::string line; std::getline(in, line);) {
        unsigned long long lba = 0;
        unsigned count = 0, status = 1;
        if (std::sscanf(line.c_str(), "int13 43h drive 80h lba %llu count %u status %xh", &lba, &count, &status) == 3 &&
            status == 0)
            end = std::max<uint64_t>(end, lba + count);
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
