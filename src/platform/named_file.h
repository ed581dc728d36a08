// Files the operator names in the editor's save and load, looked at
// without opening them, so that a FIFO or a device never holds the program
// up, and a save never replaces a disk.
#pragma once
#include <string>

// Why a save may not put a file at `path`; empty when it may: nothing is
// there yet (and the name is not in the kernel's trees of devices and
// settings, /dev, /proc and /sys), or a regular file that is none of the
// machine's disks, neither the one open nor any other it lists, and backs
// no loop device. Plain ASCII.
std::string save_target_refusal(const char* path);
// Why `path` cannot be loaded; empty for an existing regular file. Plain
// ASCII.
std::string load_source_refusal(const char* path);
