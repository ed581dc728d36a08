// Which files and devices lie under a loop device: writing one of them
// writes under whatever is mounted from the loop device, and O_EXCL does
// not see it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>

#include "platform/linux/disks/loop_backing.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/sys_file.h"

namespace {

// A disk lies under the loop when it is the very file attached, by device and inode. A block
// device can have several nodes with different inodes, so its own device number is compared as
// well.
bool backs(const LoopBacking& loop, const FileIdentity& disk)
{
    if (loop.file_device == disk.device && loop.file_inode == disk.inode) return true;
    return disk.block && loop.file_rdevice != 0 && loop.file_rdevice == disk.rdevice;
}

bool same_backing(const LoopBacking& a, const LoopBacking& b)
{
    if (a.file_device == b.file_device && a.file_inode == b.file_inode) return true;
    // Zero stands for a backing file that is no block device; without this test any two loops on
    // regular files would seem to share one.
    return a.file_rdevice != 0 && a.file_rdevice == b.file_rdevice;
}

std::string may_be_mounted(const std::string& loop)
{
    return "loop device " + printable(loop) + ", whose file system may be mounted";
}

// What the loop device's node says of its backing file; false when the
// node is not there or is not that loop device.
bool ask_node(LoopBacking& loop)
{
    int fd = open(loop.loop.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st{};
    loop_info64 info{};
    // The node is believed only if its device number is the one /sys gave, since another device
    // may sit under that name. The fields of `loop` are set only after every check passes, so a
    // failure leaves them untouched for ask_path.
    bool ok = fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && uint64_t(st.st_rdev) == loop.loop_device &&
              ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    close(fd);
    if (!ok) return false;
    loop.file_device = info.lo_device;
    loop.file_inode = info.lo_inode;
    loop.file_rdevice = info.lo_rdevice;
    return true;
}

// Without the node, the path /sys gives (it follows renames, not deletions).
bool ask_path(LoopBacking& loop, std::string path)
{
    while (!path.empty() && path.back() == '\n') path.pop_back();
    struct stat st{};
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    loop.file_device = st.st_dev;
    loop.file_inode = st.st_ino;
    loop.file_rdevice = S_ISBLK(st.st_mode) ? st.st_rdev : 0;
    return true;
}

}

// Gives the first conflict found, or an empty string. A disk that is itself a loop device is also
// checked against its siblings: with loop0 and loop1 both attached to one image, offering loop0 is
// answered with loop1's name.
std::string loop_conflict(const std::vector<LoopBacking>& loops, const FileIdentity& disk)
{
    for (const LoopBacking& l : loops)
        if (backs(l, disk)) return "backs " + may_be_mounted(l.loop);
    if (!disk.block) return {};
    for (const LoopBacking& self : loops) {
        if (self.loop_device != disk.rdevice) continue;
        for (const LoopBacking& other : loops)
            if (other.loop_device != self.loop_device && same_backing(self, other))
                return "its backing file also backs " + may_be_mounted(other.loop);
    }
    return {};
}

// Lists the loop devices that have a file attached; an unreadable directory gives an empty list.
// One whose number cannot be parsed, or whose backing file neither the node nor the path can
// identify, is left out.
std::vector<LoopBacking> bound_loops(const std::string& sys_block, const std::string& dev)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(sys_block.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string_view(e->d_name).starts_with("loop")) names.emplace_back(e->d_name);
        closedir(dir);
    }
    std::vector<LoopBacking> loops;
    for (const std::string& name : names) {
        std::string base = sys_block + "/" + name, backing, number;
        LoopBacking loop{dev + "/" + name, 0, 0, 0, 0};
        // The loop directory is there only while a file is attached.
        if (!read_small_file(base + "/loop/backing_file", backing)) continue;
        if (!read_small_file(base + "/dev", number) || !parse_device_number(number, loop.loop_device)) continue;
        if (ask_node(loop) || ask_path(loop, backing)) loops.push_back(loop);
    }
    return loops;
}

// Turns "7:3" and a line end into makedev(7, 3). `device` is written only on success.
bool parse_device_number(std::string_view contents, uint64_t& device)
{
    while (!contents.empty() && (contents.back() == '\n' || contents.back() == ' ')) contents.remove_suffix(1);
    size_t colon = contents.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned major_number = 0, minor_number = 0;
    auto whole = [](std::string_view s, unsigned& value) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        // Digits must fill the whole part, so "7:" and "7:3x" are both refused.
        return !s.empty() && ec == std::errc() && end == s.data() + s.size();
    };
    if (!whole(contents.substr(0, colon), major_number) || !whole(contents.substr(colon + 1), minor_number))
        return false;
    device = makedev(major_number, minor_number);
    return true;
}
