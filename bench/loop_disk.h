// A loop device with direct I/O over a file on one of the machine's file
// systems: the nearest thing to a real disk a benchmark can make and take
// away again. The file is unlinked as soon as the device holds it, and the
// device clears itself at its last close, so neither outlives the run even
// when it is killed.
#pragma once
#include <cstdint>
#include <string>

struct LoopDisk {
    std::string device;         // /dev/loopN
    std::string file;           // the backing file's name while it had one
    std::string file_system;    // the type of the file system under it
    bool in_memory = false;     // tmpfs or ramfs: no disk under the device
    bool direct = false;        // the device reads and writes its file with direct I/O
    int keeper = -1;            // held open until the end: the last close clears the device
};

// Makes a file of `bytes` in `dir`, written in full so that no pass pays
// for allocating it, and binds it. False, with the reason, when it cannot.
bool loop_disk_create(const std::string& dir, uint64_t bytes, LoopDisk& disk, std::string& why);
// Lets the device go; call after every other opener has closed it. False
// when it is still bound (then `why` tells, and it is detached by hand).
bool loop_disk_release(LoopDisk& disk, std::string& why);
