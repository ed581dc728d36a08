/*
 * Tells whether a file lies on a file system the kernel makes of its own state, by comparing the
 * type number from statfs with a table. Both overloads gather that number and the device number
 * and pass them to one lookup, which reads the mount table only for the tmpfs and ramfs types. A
 * nullptr means either a type outside the table or a failed query.
 */
#include "platform/linux/disks/kernel_file_system.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

struct KernelFs {
    unsigned long magic;
    const char* name;
};

// statfs f_type of each.
constexpr KernelFs kernel_file_systems[] = {
    {0x00009fa0, "proc"},       {0x62656572, "sysfs"},      {0x64626720, "debugfs"},
    {0x73636673, "securityfs"}, {0x62656570, "configfs"},   {0x0027e0eb, "cgroup"},
    {0x63677270, "cgroup2"},    {0x74726163, "tracefs"},    {0xcafe4a11, "bpf"},
    {0x6165676c, "pstore"},     {0xde5e81e4, "efivarfs"},   {0xf97cff8c, "selinuxfs"},
    {0x43415d53, "smackfs"},    {0x65735543, "fusectl"},    {0x42494e4d, "binfmt_misc"},
    {0x6e736673, "nsfs"},       {0x19800202, "mqueue"},     {0x67596969, "rpc_pipefs"},
    {0x00001cd1, "devpts"},     {0x00009fa2, "usbdevfs"},
};

constexpr unsigned long tmpfs_magic = 0x01021994, ramfs_magic = 0x858458f6;

// devtmpfs is a tmpfs to statfs: the mount table tells them apart.
bool on_devtmpfs(dev_t dev)
{
    FILE* f = std::fopen("/proc/self/mountinfo", "re");
    if (!f) return false;
    char line[4096];
    bool found = false;
    // One device can be mounted in several places, so the scan runs on until a line for it names
    // devtmpfs.
    while (!found && std::fgets(line, sizeof line, f)) {
        unsigned id, parent, major_no, minor_no;
        if (std::sscanf(line, "%u %u %u:%u", &id, &parent, &major_no, &minor_no) != 4) continue;
        if (makedev(major_no, minor_no) != dev) continue;
        // The type follows the lone dash; comparing nine characters takes in the space after it,
        // so a longer name does not match.
        const char* dash = std::strstr(line, " - ");
        found = dash && std::strncmp(dash + 3, "devtmpfs ", 9) == 0;
    }
    std::fclose(f);
    return found;
}

const char* named(const struct statfs& fs, dev_t dev)
{
    for (const KernelFs& k : kernel_file_systems)
        if ((unsigned long)(fs.f_type) == k.magic) return k.name;
    if (((unsigned long)(fs.f_type) == tmpfs_magic || (unsigned long)(fs.f_type) == ramfs_magic) && on_devtmpfs(dev))
        return "devtmpfs";
    return nullptr;
}

}

const char* kernel_file_system(int fd)
{
    struct statfs fs{};
    struct stat st{};
    if (fstatfs(fd, &fs) != 0 || fstat(fd, &st) != 0) return nullptr;
    return named(fs, st.st_dev);
}

const char* kernel_file_system(const char* path)
{
    std::string at = path;
    struct statfs fs{};
    struct stat st{};
    if (statfs(at.c_str(), &fs) != 0 || stat(at.c_str(), &st) != 0) {
        // When the lookup fails, "/a/b" falls back to "/a", "/b" to "/", and a bare "b" to ".".
        size_t slash = at.find_last_of('/');
        at = slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
        if (statfs(at.c_str(), &fs) != 0 || stat(at.c_str(), &st) != 0) return nullptr;
    }
    return named(fs, st.st_dev);
}
