// Which disks the Linux machine offers, opened read-write and held
// exclusively: the table int 13h (disk.cpp) works on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Opens the disks of VELQOR_DISKS (or those /sys/block lists when it is
// unset). 0 when ready; otherwise the exit status (exit_refused), with one
// line in `error` naming the entry and why (a program_message).
// VELQOR_DISK_LOG=<file> appends one line per int 13h request to that file.
int linux_disks_open(std::string& error);
// The same for viewing: read-only and shared, each disk's refusal for
// writing kept in `hold_notice`; only `disk` when it is not null.
int linux_disks_open_viewing(std::string& error, const char* disk);

// Flushes and closes every disk; safe to call twice.
void linux_disks_close();
// Lines for standard error at exit, each a program_message and a line end: disks left out
// and why, disks written through the page cache, failed flushes. Empty when there is nothing to tell. Still
// answers after linux_disks_close.
std::string linux_disks_report();
// How many disks the listing found and left out, the boot stick not counted.
int linux_disks_left_out();
// How many disks the listing found carrying the image's mark: the boot
// stick and any copy of it.
int linux_disks_marked();
// On the boot image, one line naming every disk the listing found, each
// with its drive number or why it was not offered.
std::string linux_disks_seen();

// Closes the disks and opens them afresh as linux_disks_open does, keeping
// what was to be told at exit of the disks closed (a failed flush).
int linux_disks_reopen(std::string& error);

// Makes every disk written since the last flush durable (fdatasync). Part
// of the machine's step before a wait for the operator. A disk whose flush failed
// fails every later read or write: what it was told is written may not be.
void linux_disks_flush();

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
    bool viewing;           // open read-only and shared: no write goes out
    std::string hold_notice;    // why a hold would be refused, seen on opening
    uint64_t tail_bytes = 0;    // an image's bytes past its last whole sector
};
// Reopens a viewed disk read-write and exclusively; false with the reason.
bool linux_disk_take_hold(LinuxDisk& d, std::string& why);
int linux_disk_count();
const LinuxDisk& linux_disk(int index);     // index 0 is BIOS drive 80h
// The same, for int 13h and the tests, which change what they find.
std::vector<LinuxDisk>& disk_table();

// Makes what was written to `d` durable; the errno of its first failed
// flush (then every later read or write of it fails), or 0.
int linux_disk_flush(LinuxDisk& d);
// `d`, a block device, refused direct I/O and is now written through the
// page cache: said at exit and in the request log.
void linux_disk_buffered(const LinuxDisk& d);
// A line about the disks as a whole, said at exit with the others.
void linux_disks_note(const std::string& text);

// For programs that name their disks themselves: everything closed, the
// request log started, the loop devices looked at; 0, or the exit status
// with `error`.
int linux_disks_begin(std::string& error);
// Opens `path` as the next disk (read-write and exclusive, or for reading
// under a shared flock, refused while another program holds it); its
// index, or -1 with `why`.
int linux_disk_add(const std::string& path, bool write, std::string& why);
// Why writing disk `target` writes under disk `source` or into it; empty
// when it does not.
std::string linux_disk_overlap(int target, int source);

// Adds the whole disks listed in `sys_block`, opened as `dev`/name; those
// that cannot be opened go into the report, and so does every disk that
// carries the boot image's signature, which is never offered.
void open_discovered(const std::string& sys_block, const std::string& dev);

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
