// Small files of /sys, read whole.
#pragma once
#include <string>

// Reads `path` whole (at most 4 KiB); false when it cannot be read.
bool read_small_file(const std::string& path, std::string& contents);
