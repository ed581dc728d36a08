#include "platform/linux/disks/disk_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"
#include "platform/exit_status.h"
#include "platform/linux/disks/kernel_file_system.h"

int disk_log_fd = -1;

namespace {

// A debugging aid: a log that cannot be written does not stop the disk.
void append(const std::string& line)
{
    if (write(disk_log_fd, line.data(), line.size()) < 0) {}
}

}

int disk_log_open(std::string& error)
{
    const char* name = std::getenv("VELQOR_DISK_LOG");
    if (!name || !*name) return 0;
    auto refuse = [&](const char* why) {
        error = program_message("VELQOR_DISK_LOG " + printable(name) + ": " + why);
        return exit_refused;
    };
    // Appending as root: never through a symbolic link, only to a plain
    // file. A device is not even opened (an open may act on it); O_NONBLOCK
    // keeps a FIFO put in its place meanwhile from holding the start.
    struct stat st{};
    if (lstat(name, &st) == 0 && !S_ISREG(st.st_mode)) return refuse("not a regular file");
    // A file of /proc or /sys is regular to stat, but what is written
    // there sets the kernel's state: looked at before it is even opened.
    std::string kernel_refusal;
    auto refuse_kernel = [&](const char* fs) {
        kernel_refusal = std::string("on the kernel's own file system ") + fs + ", not a file of data";
        return refuse(kernel_refusal.c_str());
    };
    if (const char* fs = kernel_file_system(name)) return refuse_kernel(fs);
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return refuse(errno == ELOOP || errno == ENXIO ? "not a regular file" : std::strerror(errno));
    int flags = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (flags = fcntl(fd, F_GETFL)) < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return refuse("not a regular file");
    }
    if (const char* fs = kernel_file_system(fd)) {
        close(fd);
        return refuse_kernel(fs);
    }
    disk_log_fd = fd;
    return 0;
}

void disk_log_close()
{
    if (disk_log_fd >= 0) close(disk_log_fd);
    disk_log_fd = -1;
}

void disk_log_request(uint8_t function, uint8_t drive, uint64_t lba, unsigned count, uint8_t status, int err,
                      const char* kind)
{
    if (disk_log_fd < 0) return;
    char line[128];
    int n = std::snprintf(line, sizeof line, "%s %02Xh drive %02Xh lba %llu count %u status %02Xh errno %d\n", kind,
                          function, drive, static_cast<unsigned long long>(lba), count, status, err);
    if (n > 0) append(std::string(line, size_t(n)));
}

void disk_log_buffered(uint8_t drive, const std::string& path)
{
    if (disk_log_fd < 0) return;
    char head[64];
    std::snprintf(head, sizeof head, "drive %02Xh direct I/O refused; written through the page cache: ", drive);
    append(head + printable(path) + "\n");
}
