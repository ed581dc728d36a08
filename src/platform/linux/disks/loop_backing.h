// Which files and devices lie under a loop device: writing one of them
// writes under whatever is mounted from the loop device, and O_EXCL does
// not see it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A bound loop device and the file behind it. Files are known by device
// and inode, which survive a rename, a deletion and another name through a
// link; a block device behind a loop also by its own device number.
struct LoopBacking {
    std::string loop;           // its node, /dev/loopN
    uint64_t loop_device;       // its own device number
    uint64_t file_device;       // st_dev and st_ino of the backing file
    uint64_t file_inode;
    uint64_t file_rdevice;      // the backing file's st_rdev: 0 unless a device
};
// A disk as fstat sees it.
struct FileIdentity {
    bool block;
    uint64_t device, inode;     // st_dev, st_ino
    uint64_t rdevice;           // st_rdev of a block device
};
// Why writing `disk` would write under a loop device (whose file system may
// be mounted), naming the loop device; empty when it would not. Refused: a
// file or device that backs a loop device, and a loop device whose backing
// file backs another one too.
std::string loop_conflict(const std::vector<LoopBacking>& loops, const FileIdentity& disk);
// The bound loop devices among `sys_block`'s entries, their nodes in `dev`.
std::vector<LoopBacking> bound_loops(const std::string& sys_block, const std::string& dev);
// Contents of /sys/block/X/dev ("7:3"); false when it is not a device number.
bool parse_device_number(std::string_view contents, uint64_t& device);
