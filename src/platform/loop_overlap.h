// Loop devices between two disks: a loop device writes into its backing
// file at whatever offset it was set up with, and the file or device under
// it is the disk that is really written.
#pragma once
#include <cstdint>
#include <string>

// Why writing BIOS disk `target` would write what disk `source` reads
// through a loop device: `target` is one whose backing file is the source
// (at any offset) or lies on it, or `source` is one over the target or
// over a file that lies on it. Empty when neither; plain ASCII.
std::string disk_loop_overlap(uint8_t target, uint8_t source);
