// The command-line programs' side of the Linux machine: disks opened by
// path, the standard streams, and signals noted for the main loop.
#include "platform/tool.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/dos/durable_file.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/documents/signing_key.h"
#include "platform/linux/process/config_file.h"
#include "platform/linux/process/ending_signals.h"
#include "platform/linux/process/own_path.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/config_file.h"
#include "platform/linux/register/register_queue.h"

namespace {

std::string program_path;
// The handler writes this and the main flow reads it, which the language allows for this type
// alone among plain integers.
volatile sig_atomic_t stop_signal = 0;
bool opened = false;
// While this holds a path, tool_close deletes that file.
std::string created;        // an image made for a target, until kept
int created_drive = 0;      // its BIOS drive, 0 for none

// Only notes the signal: the main loop ends the pass, writes the map and
// leaves with the conventional status.
void note_signal(int number)
{
    // The first signal stays: a second one that comes during the ending does not change the number
    // reported.
    if (stop_signal == 0) stop_signal = number;
}

void write_whole(int fd, const std::string& text)
{
    // A write may take only part of the text, so each turn goes on from what was already written.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Where the kernel shows its devices and itself: a name there that does
// not exist is a device that is not there, never a place for an image.
// Empty when `path` may become an image, else the directory that forbids it.
std::string device_directory(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    // "disk.img" gives ".", "/disk.img" gives "/" and "/dev/sdz" gives "/dev".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char real[PATH_MAX];
    // Links and ".." are resolved first, so a roundabout path into one of these directories is
    // compared by its real name.
    if (!realpath(dir.c_str(), real)) return {};     // the creation says why
    std::string_view r = real;
    // The character after the prefix must be a slash: /dev/shm is held to be under /dev, a
    // directory named /devices is not.
    for (std::string_view top : {"/dev", "/proc", "/sys"})
        if (r == top || (r.starts_with(top) && r[top.size()] == '/')) return std::string(top);
    // The same file systems mounted elsewhere (a chroot's /dev, say).
    struct statfs fs{};
    if (statfs(real, &fs) == 0) {
        auto type = uint64_t(fs.f_type);
        if (type == PROC_SUPER_MAGIC || type == SYSFS_MAGIC || type == DEVPTS_SUPER_MAGIC) return real;
    }
    return {};
}

// A new image file of `bytes`, readable by its owner alone: it will hold a
// whole disk's data. Never through a symbolic link, never over a file.
bool create_image(const std::string& path, uint64_t bytes, std::string& why)
{
    // O_EXCL makes the test for an existing name and the creation one step, so a file that appears
    // in between is not opened.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        why = std::string("cannot be created: ") + std::strerror(errno);
        return false;
    }
    // Only the length is set: the new file reads as zeros, and its blocks are not reserved here.
    if (ftruncate(fd, off_t(bytes)) != 0) {
        // The reason is put together before close and unlink, which may change errno.
        why = std::string("cannot be made ") + std::to_string(bytes) + " bytes long: " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    close(fd);
    return true;
}

}

int tool_open(int argc, char** argv, std::string& error)
{
    // This comes first because the configuration, the signing key and the register are all found
    // from the program's path.
    program_path = own_program_path(argc > 0 ? argv[0] : nullptr);
    // VELQOR.CFG beside the program, read as velqor reads it: the host, the
    // time zone and the workshop's fields of every document.
    std::vector<std::string> complaints;
    load_config_beside(program_path, complaints);
    signing_key_load(program_path, loaded_config().signing_key, complaints);
    for (const std::string& line : complaints) tool_err(line + "\n");
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // The flags stay zero, without SA_RESTART, so a blocked read returns with EINTR and
    // tool_read_line gets to look at stop_signal.
    for (int number : ending_signals()) sigaction(number, &action, nullptr);
    // A reader that closes its end of a pipe then shows up as a failed write, where write_whole
    // gives up, instead of ending the process before tool_close has run.
    signal(SIGPIPE, SIG_IGN);
    int status = linux_disks_begin(error);
    if (status != 0) return status;
    // Set only once the disks have begun, so tool_close does nothing after a failed start.
    opened = true;
    std::vector<std::string> lines;
    register_begin(program_path, loaded_config(), false, lines);
    for (const std::string& line : lines) tool_err(line + "\n");
    return 0;
}

void tool_close()
{
    // A second call returns here, so the reports are told once.
    if (!opened) return;
    opened = false;
    linux_disks_close();
    // The image goes only after its descriptor is closed, and only if tool_keep_created has not
    // cleared the name.
    if (!created.empty()) unlink(created.c_str());
    created.clear();
    created_drive = 0;
    // The disks' report is asked for after the close so that failures of the last flush are in it.
    std::string report = linux_disks_report() + signing_failures_told();
    if (!report.empty()) tool_err(report);
    RegisterLeaving sends = register_end(register_leave_seconds);
    if (!(sends.sent + sends.unsent).empty()) tool_err(sends.sent + sends.unsent);
}

std::string tool_program_path() { return program_path; }

// Returns the BIOS drive, 80h for index 0, or 0 with the reason in `why`. A `create_bytes` of 0
// means that a missing path is never made.
uint8_t tool_open_disk(const std::string& path, ToolAccess access, uint64_t create_bytes, std::string& why)
{
    struct stat st{};
    bool made = false;
    // lstat looks at the name itself, so a symbolic link to nothing counts as present and no image
    // is made for it.
    if (create_bytes > 0 && lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (std::string dir = device_directory(path); !dir.empty()) {
            why = "no such disk (no image is made under " + printable(dir) + ")";
            return 0;
        }
        if (!create_image(path, create_bytes, why)) return 0;
        made = true;
    }
    int index = linux_disk_add(path, access == tool_write, why);
    if (index < 0) {
        // Only a file made by this very call is removed; one that was there before stays.
        if (made) unlink(path.c_str());
        return 0;
    }
    if (made) {
        created = path;
        created_drive = 0x80 + index;
    }
    // The identification of every open disk, asked again for the new one.
    linux_identify_disks();
    return uint8_t(0x80 + index);
}

// The drive number is left as it is, so tool_disk_created goes on answering true for a kept image
// until tool_close.
void tool_keep_created() { created.clear(); }

// Zero stands for no created image, so it must not match a `drive` of 0.
bool tool_disk_created(uint8_t drive) { return created_drive != 0 && created_drive == drive; }

bool tool_disk_identity(uint8_t drive, ToolDiskIdentity& identity)
{
    int index = drive - 0x80;
    if (index < 0 || index >= linux_disk_count()) return false;
    const LinuxDisk& d = linux_disk(index);
    struct stat st{};
    // Asked of the open descriptor, so a path renamed or replaced since the opening does not
    // change the answer.
    if (fstat(d.fd, &st) != 0) return false;
    identity = ToolDiskIdentity{};
    identity.file = !S_ISBLK(st.st_mode);
    // A block device is known by its own number: st_dev and st_ino belong to the node, and two
    // nodes may lead to one device. That is why the inode is 0 for it.
    identity.device = identity.file ? uint64_t(st.st_dev) : uint64_t(st.st_rdev);
    identity.inode = identity.file ? uint64_t(st.st_ino) : 0;
    // fstat gives no usable length for a block device, so the table's size is taken. A file gives
    // its exact length, including a partial last sector that size_bytes leaves out.
    identity.bytes = identity.file ? uint64_t(st.st_size) : d.size_bytes;
    // 2 seconds and 5 nanoseconds become 2000000005. For a block device the field keeps its
    // initial value.
    if (identity.file) identity.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

ToolPath tool_path_at(const std::string& path)
{
    ToolPath at;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) {
        // Only a name that does not exist returns the untouched result; a failure such as a
        // forbidden directory cannot tell whether something is there, so it becomes `other`.
        if (errno == ENOENT) return at;
        at.kind = ToolPath::other;
        at.what = std::string("not to be looked at: ") + std::strerror(errno);
        return at;
    }
    // For a link, stat overwrites `st` with the target's data, so the kind and the comparison
    // below speak of the target.
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
        at.kind = ToolPath::other;
        at.what = "a symbolic link to nothing";
        return at;
    }
    at.kind = S_ISREG(st.st_mode) ? ToolPath::regular : ToolPath::other;
    at.what = S_ISREG(st.st_mode)   ? "a file"
              : S_ISBLK(st.st_mode) ? "a block device"
              : S_ISCHR(st.st_mode) ? "a character device"
              : S_ISFIFO(st.st_mode) ? "a FIFO"
              : S_ISDIR(st.st_mode)  ? "a directory"
              : S_ISSOCK(st.st_mode) ? "a socket"
                                     : "not a regular file";
    for (int i = 0; i < linux_disk_count(); ++i) {
        struct stat held{};
        if (fstat(linux_disk(i).fd, &held) != 0) continue;
        // Block devices match by device number, whatever node was used; everything else by device
        // and inode, so another hard link to an opened image is recognised too.
        bool same = S_ISBLK(st.st_mode) ? S_ISBLK(held.st_mode) && held.st_rdev == st.st_rdev
                                        : held.st_dev == st.st_dev && held.st_ino == st.st_ino;
        if (same) at.disk = uint8_t(0x80 + i);
    }
    return at;
}

std::string tool_disk_overlap(uint8_t target, uint8_t source)
{
    return linux_disk_overlap(target - 0x80, source - 0x80);
}

bool tool_flush_disks()
{
    bool fine = true;
    for (LinuxDisk& d : disk_table())
        if (linux_disk_flush(d) != 0) fine = false;
    return fine;
}

void tool_out(const std::string& text)
{
    // Text still held in stdio's buffer goes out first, since the direct write would otherwise
    // overtake it.
    std::fflush(stdout);
    write_whole(STDOUT_FILENO, text);
}

void tool_err(const std::string& text) { write_whole(STDERR_FILENO, text); }

std::string tool_printable(const std::string& path) { return printable(path); }

bool tool_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool tool_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool tool_read_line(std::string& line)
{
    line.clear();
    for (;;) {
        char c;
        // One byte at a time, so nothing after the line end is taken from standard input and lost
        // to the next read.
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            // An ending signal gives up the line; after any other interruption the read goes on.
            if (stop_signal) return false;
            continue;
        }
        // A last line without a line end still counts as a line; the call after it finds nothing
        // and returns false.
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

int tool_stop_signal() { return stop_signal; }

uint64_t tool_clock_ms()
{
    timespec t{};
    // The monotonic clock does not jump when the time of day is set, so differences are fit for
    // measuring. 1 s and 500000000 ns give 1500.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

bool tool_read_file(const std::string& path, uint64_t limit, std::string& contents, std::string& why)
{
    contents.clear();
    // Looked at before it is opened: opening a device or a FIFO may act or wait.
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    auto not_regular = [&] {
        why = "not a regular file";
        return false;
    };
    if (!S_ISREG(st.st_mode)) return not_regular();
    // With O_NONBLOCK the open does not wait for a writer if the name has become a FIFO since the
    // stat.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // The text arrives as a finished string, made before close can change errno. The contents are
    // emptied so that a failure never leaves half a file with the caller.
    auto fail = [&](std::string text) {
        close(fd);
        contents.clear();
        why = std::move(text);
        return false;
    };
    // Checks the file really opened, since the name may have come to mean another one after the
    // first look.
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return not_regular();
    }
    std::string too_large = "larger than " + std::to_string(limit) + " bytes";
    // The limit itself is allowed: with 100, a file of 100 bytes is read and one of 101 is
    // refused.
    if (uint64_t(st.st_size) > limit) return fail(too_large);
    char buffer[65536];
    try {
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(std::strerror(errno));
            if (n == 0) break;
            // A file that grows while it is read is cut at the limit.
            if (contents.size() + size_t(n) > limit) return fail(too_large);
            contents.append(buffer, size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return fail("too large to be held in memory");
    }
    close(fd);
    return true;
}

bool tool_create_file(const std::string& path, const std::string& bytes, bool owner_only, std::string& why)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, owner_only ? 0600 : 0644);
    if (fd < 0) {
        why = errno == EEXIST ? "already exists; it is never replaced" : std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    // A write that takes 0 bytes need not set errno, so EIO stands in when it is 0.
    if (!ok) why = std::strerror(errno ? errno : EIO);
    // The close stands first in the condition so that it runs after a failure too; its own error
    // is told only when nothing failed before.
    if (close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    // fsync covers the file's data, not its name: the directory entry needs a sync of its own to
    // outlast a power cut.
    if (ok && !sync_directory(directory_of(path))) {
        why = "its directory cannot be made durable";
        ok = false;
    }
    // Reached only for a file created above, since a name already taken has returned earlier; a
    // failed call thus tries to leave no partial file.
    if (!ok) unlink(path.c_str());
    return ok;
}

void tool_remove_file(const std::string& path) { unlink(path.c_str()); }
