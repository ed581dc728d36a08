// The Linux machine's disks, as the rest of the Linux machine sees them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Opens the disks of VELQOR_DISKS (or those /sys/block lists when it is
// unset). 0 when ready; otherwise the exit status (2), with one line in
// `error` naming the entry and why: "velqor: ...", without a line end.
// VELQOR_DISK_LOG=<file> appends one line per int 13h request to that file.
int linux_disks_open(std::string& error);
// Flushes and closes every disk; safe to call twice.
void linux_disks_close();
// Lines for standard error at exit, each "velqor: ...\n": disks left out
// and why, failed flushes. Empty when there is nothing to tell. Still
// answers after linux_disks_close.
std::string linux_disks_report();

// Makes every disk written since the last flush durable (fdatasync). Called
// before the program waits for the operator. A disk whose flush failed
// fails every later read or write: what it was told is written may not be.
void linux_disks_flush();

// Counts disk requests; the keyboard answers at once when it moved since
// its last poll.
extern uint64_t linux_disk_requests;

struct LinuxDisk {
    std::string path;       // as listed
    int fd;                 // open read-write, held exclusively
    bool block_device;
    uint64_t size_bytes;    // whole sectors only: a partial last sector is not addressable
    uint32_t sector_bytes;  // logical sector size
    bool removable;
    bool direct;            // O_DIRECT in force
    bool written;           // since the last flush
    int flush_error;        // errno of the first failed flush, or 0
};
int linux_disk_count();
const LinuxDisk& linux_disk(int index);     // index 0 is BIOS drive 80h

constexpr int linux_max_disks = 8;

// ---- pure pieces, kept apart so they can be tested without a disk ----

// VELQOR_DISKS split at its colons. False, with the reason, for an empty
// value or an empty entry (a doubled, leading or trailing colon).
bool parse_disk_list(std::string_view value, std::vector<std::string>& paths, std::string& error);

// A /sys/block name of a whole disk we offer: sd*, hd*, vd*, nvme<n>n<m>,
// mmcblk<n>. Partitions, boot and RPMB areas of cards, hidden NVMe paths,
// loop, ram, zram, dm, md and optical drives are not.
bool is_whole_disk_name(std::string_view name);
// Natural order: sdz before sdaa, nvme2n1 before nvme10n1.
bool disk_name_less(std::string_view a, std::string_view b);
// The whole disks among a directory listing, in natural order.
std::vector<std::string> whole_disks(std::vector<std::string> names);

// Contents of /sys/block/X/removable.
bool parse_removable(std::string_view contents);

// The CHS geometry int 13h 08h reports: the LBA-assisted translation.
struct BiosGeometry {
    uint16_t cylinders;     // 1 to 1024
    uint16_t heads;         // 16, 32, 64, 128 or 255
    uint8_t sectors;        // 63
};
BiosGeometry lba_assisted_geometry(uint64_t total_sectors);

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

// The BIOS status for a failed system call (errno `err`) of a read or write.
uint8_t disk_status_for_errno(int err, bool write);
