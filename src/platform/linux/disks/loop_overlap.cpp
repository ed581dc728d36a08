// Loop devices between two disks: a loop device writes into its backing
// file at its offset, and O_EXCL on the loop device says nothing of the
// file. Two open disks are followed down through their loop devices, the
// file systems their files lie on and the whole disks of partitions, and
// each is looked for under the other.
#include "platform/loop_overlap.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <vector>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/disks/loop_backing.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/sys_file.h"

namespace {

// Where written bytes land: a file (st_dev and st_ino) or a block device
// (its number in `device`, inode 0).
struct Place {
    bool file;
    uint64_t device, inode;
};

bool same_place(const Place& a, const Place& b)
{
    return a.file == b.file && a.device == b.device && (!a.file || a.inode == b.inode);
}

// A place reached from a disk, and how: `loop` is the last loop device on
// the way (empty when none), with its offset, size limit and backing file;
// `backing` is set when the place is the backing file of the disk itself.
struct Reached {
    Place place;
    std::string loop, backing_path;
    uint64_t offset = 0, sizelimit = 0;
    bool backing = false;
};

constexpr size_t most_places = 64;     // loops of loops stay few; a cycle stops here

std::string sys_dev(uint64_t device)
{
    return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

bool sys_number(const std::string& path, uint64_t& value)
{
    std::string text;
    if (!read_small_file(path, text)) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The whole disk of a partition, or 0 for a device that is none.
uint64_t whole_disk(uint64_t device)
{
    std::string dir = sys_dev(device), contents;
    uint64_t parent = 0;
    if (read_small_file(dir + "/partition", contents) && read_small_file(dir + "/../dev", contents) &&
        parse_device_number(contents, parent) && parent != device)
        return parent;
    return 0;
}

// What a bound loop device sits on, as its node tells (LOOP_GET_STATUS64
// knows a file that was deleted or renamed) or, failing that, as the path
// /sys gives. False when `device` is no bound loop device.
bool loop_under(uint64_t device, Reached& under, std::string& node)
{
    std::string dir = sys_dev(device) + "/loop", path;
    if (!read_small_file(dir + "/backing_file", path)) return false;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    sys_number(dir + "/offset", under.offset);
    sys_number(dir + "/sizelimit", under.sizelimit);
    under.backing_path = path;
    std::string name;
    if (read_small_file(sys_dev(device) + "/uevent", name)) {
        size_t at = name.find("DEVNAME=");
        if (at != std::string::npos) {
            size_t end = name.find('\n', at);
            node = "/dev/" + name.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
        }
    }
    if (!node.empty()) {
        int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            struct stat st{};
            loop_info64 info{};
            bool fine = fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && uint64_t(st.st_rdev) == device &&
                        ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
            close(fd);
            if (fine) {
                under.place = info.lo_rdevice ? Place{false, info.lo_rdevice, 0}
                                              : Place{true, info.lo_device, info.lo_inode};
                return true;
            }
        }
    } else {
        node = "loop device " + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    }
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return false;
    under.place = S_ISBLK(st.st_mode) ? Place{false, uint64_t(st.st_rdev), 0}
                                      : Place{true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

// Every place that writing `start` writes into, `start` first.
std::vector<Reached> places_under(const Place& start)
{
    std::vector<Reached> found{Reached{start}};
    auto add = [&](Reached r) {
        for (const Reached& f : found)
            if (same_place(f.place, r.place)) return;
        if (found.size() < most_places) found.push_back(std::move(r));
    };
    for (size_t i = 0; i < found.size(); ++i) {
        Reached at = found[i];
        if (at.place.file) {
            // A file's blocks lie on its file system's device.
            Reached fs = at;
            fs.place = Place{false, at.place.device, 0};
            fs.backing = false;
            add(fs);
            continue;
        }
        if (uint64_t disk = whole_disk(at.place.device)) {
            Reached w = at;
            w.place = Place{false, disk, 0};
            w.backing = false;
            add(w);
        }
        Reached b;
        std::string node;
        if (!loop_under(at.place.device, b, node)) continue;
        b.loop = node;
        b.backing = i == 0;
        add(b);
    }
    return found;
}

bool disk_place(uint8_t drive, Place& place)
{
    int index = drive - 0x80;
    if (index < 0 || index >= linux_disk_count()) return false;
    struct stat st{};
    if (fstat(linux_disk(index).fd, &st) != 0) return false;
    place = S_ISBLK(st.st_mode) ? Place{false, uint64_t(st.st_rdev), 0}
                                : Place{true, uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

std::string window(const Reached& r)
{
    std::string text = "from byte " + std::to_string(r.offset);
    if (r.sizelimit) text += ", " + std::to_string(r.sizelimit) + " bytes";
    return text;
}

// How `below` is reached from `from` through a loop device; nullptr when
// it is not, or not through one (the plain overlaps are tool_disk_overlap's).
const Reached* through_loop(const std::vector<Reached>& from, const Place& below)
{
    for (size_t i = 1; i < from.size(); ++i)
        if (same_place(from[i].place, below) && !from[i].loop.empty()) return &from[i];
    return nullptr;
}

}

std::string disk_loop_overlap(uint8_t target, uint8_t source)
{
    Place t{}, s{};
    if (!disk_place(target, t) || !disk_place(source, s)) return {};
    std::string source_name = printable(linux_disk(source - 0x80).path);
    std::vector<Reached> under_target = places_under(t), under_source = places_under(s);
    if (const Reached* r = through_loop(under_target, s)) {
        if (r->backing) return "it is a loop device over the source " + source_name + " (" + window(*r) + ")";
        return "it writes into the source " + source_name + " through loop device " + printable(r->loop) +
               " (its backing file " + printable(r->backing_path) + ")";
    }
    if (const Reached* r = through_loop(under_source, t)) {
        if (r->backing) return "the source " + source_name + " is a loop device over it (" + window(*r) + ")";
        return "the source " + source_name + " lies on it through loop device " + printable(r->loop) +
               " (its backing file " + printable(r->backing_path) + ")";
    }
    return {};
}
