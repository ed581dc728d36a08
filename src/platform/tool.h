// What the command-line programs of the family (the verifier, the copier)
// need of the machine beyond the PC's services: disks named by path rather
// than listed, the standard streams, and the signals that ask them to stop.
#pragma once
#include <cstdint>
#include <string>

// Prepares the machine without a terminal: no disk is open yet, the disk
// log is started (VELQOR_DISK_LOG), and the ending signals are only noted.
// 0 when ready; otherwise the exit status, after one line in `error`.
int tool_open(int argc, char** argv, std::string& error);
// Flushes and closes the disks; safe to call twice.
void tool_close();
// The program's own full path, as argument 0 under DOS.
std::string tool_program_path();

enum ToolAccess { tool_read, tool_write };

// Opens `path` as the next BIOS drive (80h the first). tool_read opens it
// for reading and shares it; tool_write holds it exclusively and refuses a
// mounted or held disk, one behind a loop device, and one already open.
// With `create_bytes` nonzero, a path that does not exist becomes an image
// file of that size first, but never where the machine keeps its devices
// (/dev, /proc, /sys): a disk that is not there is not made up. The drive,
// or 0 with the reason in `why`.
// An image made so is removed again at tool_close unless tool_keep_created
// was called: a refusal leaves nothing behind.
uint8_t tool_open_disk(const std::string& path, ToolAccess access, uint64_t create_bytes, std::string& why);
void tool_keep_created();
// Whether tool_open_disk made the image of `drive` just now.
bool tool_disk_created(uint8_t drive);

// What identifies an open disk beyond its name: device and inode (st_dev
// and st_ino of a file, st_rdev of a device, whose inode is 0), its size,
// and a file's modification time in nanoseconds (0 for a device).
struct ToolDiskIdentity {
    bool file = false;
    uint64_t device = 0, inode = 0, bytes = 0;
    int64_t modified_ns = 0;
};
// False when the disk cannot be looked at.
bool tool_disk_identity(uint8_t drive, ToolDiskIdentity& identity);

// What stands at `path`, for a file the program keeps beside its work
// (the copier's map): nothing, a regular file, or anything else (a device,
// a FIFO, a directory), and the open disk it is, if it is one (its BIOS
// drive, else 0). `what` says it in a few words for an error line.
struct ToolPath {
    enum Kind { none, regular, other } kind = none;
    uint8_t disk = 0;
    std::string what;
};
ToolPath tool_path_at(const std::string& path);
// Why writing `target` would write under `source` or into it (a partition
// of the other, a loop device or an image file on a file system of it);
// empty when it would not.
std::string tool_disk_overlap(uint8_t target, uint8_t source);
// Makes what was written durable; false when a flush failed.
bool tool_flush_disks();

// Standard output and error, written whole.
void tool_out(const std::string& text);
void tool_err(const std::string& text);
// A path fit for an error line: control bytes escaped, so a file name
// cannot act on the terminal.
std::string tool_printable(const std::string& path);
// Whether standard input and standard error are terminals.
bool tool_input_is_terminal();
bool tool_error_is_terminal();
// One line of standard input without its line end; false at its end.
bool tool_read_line(std::string& line);

// The first ending signal seen (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM and the others whose default ends a process), or 0.
int tool_stop_signal();
// Milliseconds of a clock that only goes forward.
uint64_t tool_clock_ms();
// A whole regular file of at most `limit` bytes, opened without waiting
// (a FIFO or a device is refused, never read); false with the reason.
bool tool_read_file(const std::string& path, uint64_t limit, std::string& contents, std::string& why);
// Creates `path` as a new file holding `bytes` and makes it durable: never
// over a file or through a symbolic link; readable by its owner alone when
// `owner_only`. False with the reason, and nothing left at `path`.
bool tool_create_file(const std::string& path, const std::string& bytes, bool owner_only, std::string& why);
// Removes a file the program made.
void tool_remove_file(const std::string& path);
