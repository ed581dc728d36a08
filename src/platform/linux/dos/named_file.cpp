// The editor's save and load targets on the Linux machine: by stat alone,
// never an open that could wait on a FIFO or a device.
#include "platform/named_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/disks/loop_backing.h"
#include "platform/linux/dos/durable_file.h"

namespace {

std::string kind_refusal(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISBLK(st.st_mode)) return "is a block device";
    if (S_ISCHR(st.st_mode)) return "is a character device";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "is a socket";
    if (S_ISDIR(st.st_mode)) return "is a directory";
    return "is not a regular file";
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A name made there is a device node, a process or a kernel setting to
// whoever reads it next, not a file of sectors.
bool in_kernel_tree(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(directory_of(path).c_str(), resolved)) return false;
    std::string dir = resolved;
    for (const char* tree : {"/dev", "/proc", "/sys"}) {
        size_t n = std::strlen(tree);
        if (dir.compare(0, n, tree) == 0 && (dir.size() == n || dir[n] == '/')) return true;
    }
    return false;
}

// The disks the machine lists, open or named in VELQOR_DISKS.
std::string disk_refusal(const struct stat& st)
{
    const std::vector<LinuxDisk>& disks = disk_table();
    for (size_t i = 0; i < disks.size(); ++i) {
        struct stat open_disk{};
        if (disks[i].fd >= 0 && fstat(disks[i].fd, &open_disk) == 0 && same_file(open_disk, st)) {
            char drive[8];
            std::snprintf(drive, sizeof drive, "%02Xh", unsigned(0x80 + i));
            return std::string("is the disk ") + drive + ", open in the editor";
        }
    }
    if (const char* list = std::getenv("VELQOR_DISKS")) {
        std::vector<std::string> paths;
        std::string ignored;
        parse_disk_list(list, paths, ignored);
        for (const std::string& p : paths) {
            struct stat listed{};
            if (stat(p.c_str(), &listed) == 0 && same_file(listed, st)) return "is a disk VELQOR_DISKS lists";
        }
    }
    return loop_conflict(bound_loops("/sys/block", "/dev"), FileIdentity{false, uint64_t(st.st_dev), uint64_t(st.st_ino), 0});
}

}

std::string save_target_refusal(const char* path)
{
    struct stat st{};
    if (stat(path, &st) != 0) {
        if (errno != ENOENT) return std::strerror(errno);
        if (in_kernel_tree(path)) return "is not there, and a file is not made under /dev, /proc or /sys";
        return {};
    }
    std::string why = kind_refusal(st);
    return why.empty() ? disk_refusal(st) : why;
}

std::string load_source_refusal(const char* path)
{
    struct stat st{};
    if (stat(path, &st) != 0) return std::strerror(errno);
    return kind_refusal(st);
}
