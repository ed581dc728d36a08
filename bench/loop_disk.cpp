/*
 * Builds a loop device over a freshly written file and later lets it go. Creation runs in a fixed
 * order: check the room, write the file, bind it with losetup, open the device, confirm what it
 * holds, set it to clear itself, then unlink the file. The open descriptor in `keeper` is what
 * keeps the device bound after that, and release closes it and watches sysfs until the binding is
 * gone. At each stage the signal slots in bench_tools are told what would have to be taken away.
 */
#include "loop_disk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "bench_tools.h"

namespace {

std::string file_system_name(long type)
{
    switch (type) {
    case EXT4_SUPER_MAGIC: return "ext2/3/4";
    case XFS_SUPER_MAGIC: return "xfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case TMPFS_MAGIC: return "tmpfs";
    case RAMFS_MAGIC: return "ramfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlay";
    default: break;
    }
    // A type not listed is shown by its number, such as "type 0x1234".
    char hex[32];
    std::snprintf(hex, sizeof hex, "type %#lx", static_cast<unsigned long>(type));
    return hex;
}

// Zeros over the whole file, made durable: every block is allocated before
// anything is measured.
bool write_through(int fd, uint64_t bytes)
{
    constexpr size_t chunk = 1 << 20;
    std::string zeros(chunk, '\0');
    for (uint64_t at = 0; at < bytes;) {
        size_t n = size_t(std::min<uint64_t>(chunk, bytes - at));
        ssize_t done = pwrite(fd, zeros.data(), n, off_t(at));
        // An interrupted write is tried again from the same offset; a short one moves on by what
        // was written. Without either, 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        at += uint64_t(done);
    }
    int rc;
    do rc = fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// " on vda": the block device the directory lies on, when it has one.
std::string disk_under(const std::string& dir)
{
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0) return {};
    // sysfs links each block device by its major and minor number to its directory, whose last
    // part is the name. A file system with no such device, like tmpfs, has no link and gives an
    // empty string.
    std::string link = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char target[PATH_MAX];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    // readlink adds no closing zero, so the length has to come from its result.
    std::string name(target, size_t(n));
    return " on " + name.substr(name.rfind('/') + 1);
}

std::string sys_loop(const LoopDisk& disk, const char* name)
{
    // Dropping the five characters of "/dev/" turns /dev/loop7 into /sys/block/loop7/loop/. An
    // attribute that cannot be read comes back empty.
    std::ifstream in("/sys/block/" + disk.device.substr(5) + "/loop/" + name);
    std::string line;
    std::getline(in, line);
    return line;
}

}

bool loop_disk_create(const std::string& dir, uint64_t bytes, LoopDisk& disk, std::string& why)
{
    // Resets `keeper` to -1, which `fail` relies on. A disk still held must be released before it
    // is passed in again, or its descriptor is lost.
    disk = LoopDisk{};
    struct statfs fs{};
    if (statfs(dir.c_str(), &fs) != 0) {
        why = dir + ": " + std::strerror(errno);
        return false;
    }
    disk.file_system = file_system_name(long(fs.f_type)) + disk_under(dir);
    disk.in_memory = fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
    // 64 MiB are left over beyond the file itself: a disk of 1024 MiB needs 1088 MiB free.
    if (uint64_t(fs.f_bavail) * uint64_t(fs.f_bsize) < bytes + (64u << 20)) {
        why = dir + ": no room for " + std::to_string(bytes >> 20) + " MiB";
        return false;
    }

    // O_EXCL and O_NOFOLLOW: never a file or link that was there before,
    // in a directory anyone may write to.
    disk.file = dir + "/velqor-bench-" + std::to_string(getpid()) + ".disk";
    int fd = open(disk.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = disk.file + ": " + std::strerror(errno);
        return false;
    }
    // Registered after the exclusive open has succeeded, so the handler cannot unlink a file that
    // belongs to someone else.
    remove_on_signal(disk.file);
    // The message is built before this runs, so the calls in here cannot change the errno it
    // reports. The loop slot is emptied before the close, as the descriptor's number may be used
    // again afterwards.
    auto fail = [&](std::string text) {
        if (disk.keeper >= 0) {
            ioctl(disk.keeper, LOOP_CLR_FD, 0);
            clear_loop_on_signal(-1);
            close(disk.keeper);
            disk.keeper = -1;
        }
        close(fd);
        unlink(disk.file.c_str());
        remove_on_signal("");
        why = std::move(text);
        return false;
    };
    // Kept for its inode and device numbers, which are compared below with what the loop device
    // reports.
    struct stat file{};
    if (fstat(fd, &file) != 0 || !write_through(fd, bytes))
        return fail(disk.file + ": cannot write it: " + std::strerror(errno));

    std::string shown;
    if (!run_program({"losetup", "--direct-io=on", "--find", "--show", disk.file}, &shown))
        return fail("losetup cannot bind " + disk.file);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
    // Takes /dev/loop7 but not /dev/loop/7: sys_loop uses what follows "/dev/" as a single
    // directory name.
    if (shown.rfind("/dev/loop", 0) != 0 || shown.find('/', 5) != std::string::npos)
        return fail("losetup named no loop device");
    disk.device = shown;
    // Close-on-exec keeps programs started during the run from inheriting the descriptor and
    // holding the device open.
    disk.keeper = open(disk.device.c_str(), O_RDONLY | O_CLOEXEC);
    if (disk.keeper < 0) return fail(disk.device + ": " + std::strerror(errno));
    clear_loop_on_signal(disk.keeper);

    // The device holds our file, not one put in its place meanwhile.
    loop_info64 info{};
    if (ioctl(disk.keeper, LOOP_GET_STATUS64, &info) != 0 || info.lo_inode != file.st_ino ||
        info.lo_device != file.st_dev)
        return fail(disk.device + " does not hold " + disk.file);
    // The flag is added to the status just read, so the other settings go back as they were. It is
    // set while `keeper` is open, so the device has an opener until release.
    info.lo_flags |= LO_FLAGS_AUTOCLEAR;
    if (ioctl(disk.keeper, LOOP_SET_STATUS64, &info) != 0)
        return fail(disk.device + ": cannot mark it to clear itself: " + std::strerror(errno));
    // Recorded, not required: a device without direct I/O is still a success, and the caller can
    // read it here.
    disk.direct = sys_loop(disk, "dio") == "1";

    // The bound device keeps the file open, so its data stays after the name is gone. The slot is
    // emptied after the unlink, so a signal in between still finds the path.
    unlink(disk.file.c_str());
    remove_on_signal("");
    close(fd);
    return true;
}

bool loop_disk_release(LoopDisk& disk, std::string& why)
{
    // Nothing held counts as released, so a second call does no harm.
    if (disk.keeper < 0) return true;
    clear_loop_on_signal(-1);
    close(disk.keeper);
    disk.keeper = -1;
    // The kernel clears it at the last close; udev may hold it a moment.
    for (int i = 0; i < 50; ++i) {
        // Looks up to 50 times, 20 ms apart, so about a second in all.
        if (sys_loop(disk, "backing_file").empty()) return true;
        usleep(20000);
    }
    why = disk.device + " was still bound after the run; detached with losetup -d";
    run_program({"losetup", "-d", disk.device});
    return false;
}
