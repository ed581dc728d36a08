// Which disks the machine offers, opened read-write and held exclusively.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/disks/disk_log.h"
#include "platform/exit_status.h"
#include "platform/linux/disks/loop_backing.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"
#include "platform/linux/process/boot_image.h"
#include "platform/linux/sys_file.h"

namespace {

constexpr uint64_t min_disk_sectors = 2 * 16 * 63;
// A disk whose system area holds a boot image's mark, of any build.
constexpr const char* boot_stick_refusal = "a Velqor boot stick: never written";

std::vector<LinuxDisk> disks;
std::vector<LoopBacking> loops;     // as they were when the disks were opened
std::string report_lines;
int others_left_out = 0;    // disks left out that are not the boot stick
bool tell_tails = true;     // a listed image's tail told at exit
int marked_seen = 0;        // disks carrying the image's mark
std::vector<std::string> disks_seen;    // every whole disk the listing found, as the end screen names it

bool all_of(std::string_view s, bool (*pred)(char))
{
    return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}
bool lower(char c) { return c >= 'a' && c <= 'z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Length of the kind prefix of a whole disk's name, 0 for any other name.
size_t kind_length(std::string_view name)
{
    for (std::string_view kind : {"sd", "hd", "vd"})
        if (name.starts_with(kind) && all_of(name.substr(kind.size()), lower)) return kind.size();
    if (name.starts_with("nvme")) {
        std::string_view rest = name.substr(4);
        size_t n = rest.find('n');
        if (n != std::string_view::npos && all_of(rest.substr(0, n), digit) && all_of(rest.substr(n + 1), digit))
            return 4;
    }
    if (name.starts_with("mmcblk") && all_of(name.substr(6), digit)) return 6;
    return 0;
}

// Runs of letters compare shorter first (sdz < sdaa), runs of digits by value.
int compare_runs(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        bool da = digit(a[0]), db = digit(b[0]);
        if (da != db) return da ? -1 : 1;
        auto run = [&](std::string_view s) {
            size_t n = 1;
            while (n < s.size() && digit(s[n]) == digit(s[0])) ++n;
            return n;
        };
        size_t na = run(a), nb = run(b);
        std::string_view ra = a.substr(0, na), rb = b.substr(0, nb);
        if (da) {
            while (ra.size() > 1 && ra[0] == '0') ra.remove_prefix(1);
            while (rb.size() > 1 && rb[0] == '0') rb.remove_prefix(1);
        }
        if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
        if (int c = ra.compare(rb)) return c;
        a.remove_prefix(na);
        b.remove_prefix(nb);
    }
    return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
}

std::string reason(int err)
{
    std::string why = std::strerror(err);
    if (err == EBUSY) why += " (mounted, or held by another program)";
    if (err == EWOULDBLOCK) why = "in use by another copy of the program";
    return why;
}

bool removable_device(dev_t rdev)
{
    // A partition's own directory has no flag; its disk's has.
    std::string dir = "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
    std::string contents;
    if (read_small_file(dir + "/removable", contents) || read_small_file(dir + "/../removable", contents))
        return parse_removable(contents);
    return false;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT)) return false;
    if (S_ISBLK(a.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// held: read-write, exclusive; viewing: read-only, no lock (the editor,
// which takes the hold later); shared: read-only under a shared flock, so
// that a disk another program holds is refused (the verifier).
enum class OpenMode { held, viewing, shared };

// Why another holder keeps the disk from being held, for a disk opened for
// viewing only, short enough for a status line; empty when nothing did at
// this moment. Taking the hold says it whole.
std::string hold_obstacle(const std::string& path, int fd, bool block, const FileIdentity& seen)
{
    if (std::string conflict = loop_conflict(loops, seen); !conflict.empty())
        return conflict.substr(0, conflict.find(','));
    if (block) {
        // The exclusive claim is taken and given back at once.
        int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_EXCL);
        if (probe < 0) return errno == EBUSY ? "mounted, or held by another program" : std::string();
        close(probe);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? reason(EWOULDBLOCK) : std::string();
    flock(fd, LOCK_UN);
    return {};
}

// Opens one disk so: held (read-write, exclusive) or for viewing (read-only,
// shared); `replacing` is the entry a hold takes the place of. False with
// the reason.
bool open_disk(const std::string& path, LinuxDisk& disk, struct stat& identity, std::string& why,
               OpenMode mode = OpenMode::held, const LinuxDisk* replacing = nullptr)
{
    bool viewing = mode != OpenMode::held;
    struct stat named{};
    if (stat(path.c_str(), &named) != 0) {
        why = std::strerror(errno);
        return false;
    }
    bool block = S_ISBLK(named.st_mode);
    if (!block && !S_ISREG(named.st_mode)) {
        // Not even opened: a character device or a pipe may act on an open.
        why = "not a block device or a regular file";
        return false;
    }
    for (const LinuxDisk& d : disks) {
        struct stat held{};
        if (&d != replacing && fstat(d.fd, &held) == 0 && same_file(held, named)) {
            why = "the same disk as " + printable(d.path);
            return false;
        }
    }
    int flags = (viewing ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
    int exclusive = viewing ? 0 : O_EXCL;
    bool direct = block;
    // O_EXCL on a block device fails while it is mounted or claimed.
    int fd = open(path.c_str(), flags | (block ? exclusive | O_DIRECT : 0));
    if (fd < 0 && block && errno == EINVAL) {
        direct = false;
        fd = open(path.c_str(), flags | exclusive);
    }
    if (fd < 0) {
        why = reason(errno);
        return false;
    }
    auto fail = [&](std::string text) {
        close(fd);
        why = std::move(text);
        return false;
    };
    if (fstat(fd, &identity) != 0) return fail(std::strerror(errno));
    if (!same_file(identity, named)) return fail("it changed while being opened");
    FileIdentity seen{block, uint64_t(identity.st_dev), uint64_t(identity.st_ino),
                      block ? uint64_t(identity.st_rdev) : 0};
    std::string notice;
    if (mode == OpenMode::shared) {
        // A wipe's exclusive flock keeps a reader away while it writes.
        while (flock(fd, LOCK_SH | LOCK_NB) != 0)
            if (errno != EINTR) return fail(errno == EWOULDBLOCK ? "held by another program" : reason(errno));
    } else if (viewing) {
        notice = hold_obstacle(path, fd, block, seen);
    } else {
        // Refused like a mounted disk: O_EXCL does not see a loop device's hold.
        if (std::string conflict = loop_conflict(loops, seen); !conflict.empty()) return fail(conflict);
        // flock keeps a second copy of the program away from an image file,
        // and from a block device opened through another node.
        while (flock(fd, LOCK_EX | LOCK_NB) != 0)
            if (errno != EINTR) return fail(reason(errno));
        // The stick the program may run from, of this build or another: a
        // write to it would destroy the tool and the reports on it.
        if (disk_carries_any_signature(path)) return fail(boot_stick_refusal);
    }

    uint64_t size = 0;
    uint32_t sector = 512;
    if (block) {
        int logical = 0;
        if (ioctl(fd, BLKGETSIZE64, &size) != 0 || ioctl(fd, BLKSSZGET, &logical) != 0)
            return fail(std::strerror(errno));
        if (logical < 512) return fail("logical sector size " + std::to_string(logical) + " is below 512 bytes");
        sector = uint32_t(logical);
    } else {
        size = uint64_t(identity.st_size);
    }
    size -= size % sector;
    if (size == 0) return fail(block ? "size is 0 (no medium?)" : "smaller than one sector of 512 bytes");
    // Under two cylinders the probe takes the disk for one without sectors.
    if (size / sector < min_disk_sectors)
        return fail("too small: " + std::to_string(size / sector) + " sectors, fewer than the " +
                    std::to_string(min_disk_sectors) + " of two BIOS cylinders");

    disk = LinuxDisk{path, fd, block, size, sector, block && removable_device(identity.st_rdev), direct, false, 0,
                     viewing, notice};
    if (!block) disk.tail_bytes = uint64_t(identity.st_size) - size;
    // No request can reach bytes past the last whole sector: say so, since
    // a wipe of the image leaves them as they are. The tools say it in
    // their own words.
    if (tell_tails && !replacing && disk.tail_bytes > 0)
        report_lines += program_message(printable(path) + ": the last " +
                                        std::to_string(uint64_t(identity.st_size) - size) +
                                        " bytes are less than a sector; no pass reaches them") +
                        "\n";
    return true;
}

OpenMode open_mode = OpenMode::held;

int open_listed(std::string_view list, std::string& error)
{
    std::vector<std::string> paths;
    std::string why;
    if (!parse_disk_list(list, paths, why)) {
        error = program_message("VELQOR_DISKS: " + why);
        return exit_refused;
    }
    if (paths.size() > size_t(linux_max_disks)) {
        error = program_message("VELQOR_DISKS lists " + std::to_string(paths.size()) + " disks; at most " +
                                std::to_string(linux_max_disks) + " can be offered");
        return exit_refused;
    }
    for (const std::string& path : paths) {
        LinuxDisk d{};
        struct stat identity{};
        if (!open_disk(path, d, identity, why, open_mode)) {
            error = program_message("VELQOR_DISKS entry " + printable(path) + ": " + why);
            return exit_refused;
        }
        disks.push_back(d);
        if (d.block_device && !d.direct) linux_disk_buffered(disks.back());
    }
    return 0;
}

}

void open_discovered(const std::string& sys_block, const std::string& dev)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(sys_block.c_str())) {
        while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
        closedir(dir);
    }
    for (const std::string& name : whole_disks(std::move(names))) {
        std::string path = dev + "/" + name;
        // Whatever its partitions say, and mounted or not.
        if (disk_carries_signature(path, boot_signature())) {
            ++marked_seen;
            bool own = is_boot_stick(path);
            report_lines += program_message(marked_disk_text(path, own)) + "\n";
            disks_seen.push_back(printable(path) + (own ? " (memoria USB)" : " (otra memoria USB de Velqor)"));
            continue;
        }
        if (disk_carries_any_signature(path)) {
            report_lines += program_message("left out " + printable(path) + ": " + boot_stick_refusal) + "\n";
            disks_seen.push_back(printable(path) + " (otra memoria USB de Velqor)");
            continue;
        }
        ++others_left_out;
        disks_seen.push_back(printable(path) + " (fuera)");
        if (disks.size() == size_t(linux_max_disks)) {
            report_lines += program_message("left out " + printable(path) + ": only " +
                                            std::to_string(linux_max_disks) + " disks can be offered") +
                            "\n";
            continue;
        }
        LinuxDisk d{};
        struct stat identity{};
        std::string why;
        if (open_disk(path, d, identity, why, open_mode)) {
            --others_left_out;
            char drive[8];
            std::snprintf(drive, sizeof drive, "%02Xh", 0x80u + unsigned(disks.size()));
            disks_seen.back() = printable(path) + " (" + drive + ")";
            disks.push_back(d);
            if (d.block_device && !d.direct) linux_disk_buffered(disks.back());
        } else {
            report_lines += program_message("left out " + printable(path) + ": " + why) + "\n";
        }
    }
}

std::vector<LinuxDisk>& disk_table() { return disks; }

int linux_disks_begin(std::string& error)
{
    linux_disks_close();
    report_lines.clear();
    tell_tails = false;
    error.clear();
    int status = disk_log_open(error);
    if (status == 0) loops = bound_loops("/sys/block", "/dev");
    return status;
}

int linux_disk_add(const std::string& path, bool write, std::string& why)
{
    if (disks.size() == size_t(linux_max_disks)) {
        why = "only " + std::to_string(linux_max_disks) + " disks can be open";
        return -1;
    }
    LinuxDisk d{};
    struct stat identity{};
    if (!open_disk(path, d, identity, why, write ? OpenMode::held : OpenMode::shared)) return -1;
    disks.push_back(d);
    if (d.block_device && !d.direct) linux_disk_buffered(disks.back());
    return int(disks.size()) - 1;
}

namespace {

// The whole disk of a partition's device number, or the number itself.
uint64_t whole_disk_of(uint64_t device)
{
    std::string dir = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string contents;
    uint64_t parent = 0;
    if (read_small_file(dir + "/partition", contents) && read_small_file(dir + "/../dev", contents) &&
        parse_device_number(contents, parent))
        return parent;
    return device;
}

// The block devices whose blocks a disk's data lies in: a device itself, the
// file system's device under an image file, and what backs a loop device.
std::vector<uint64_t> devices_under(const struct stat& st)
{
    std::vector<uint64_t> under;
    if (!S_ISBLK(st.st_mode)) {
        under.push_back(uint64_t(st.st_dev));
    } else {
        under.push_back(uint64_t(st.st_rdev));
        for (const LoopBacking& l : loops)
            if (l.loop_device == uint64_t(st.st_rdev))
                under.push_back(l.file_rdevice ? l.file_rdevice : l.file_device);
    }
    size_t n = under.size();
    for (size_t i = 0; i < n; ++i) under.push_back(whole_disk_of(under[i]));
    return under;
}

}

std::string linux_disk_overlap(int target, int source)
{
    struct stat t{}, s{};
    if (fstat(disks.at(size_t(target)).fd, &t) != 0 || fstat(disks.at(size_t(source)).fd, &s) != 0)
        return std::strerror(errno);
    std::vector<uint64_t> below_source = devices_under(s), below_target = devices_under(t);
    if (S_ISBLK(t.st_mode)) {
        for (uint64_t d : below_source)
            if (d == uint64_t(t.st_rdev)) return "it holds the source " + printable(disks[size_t(source)].path);
    }
    if (S_ISBLK(s.st_mode)) {
        for (uint64_t d : below_target)
            if (d == uint64_t(s.st_rdev)) return "it lies on the source " + printable(disks[size_t(source)].path);
    }
    return "";
}

bool parse_disk_list(std::string_view value, std::vector<std::string>& paths, std::string& error)
{
    paths.clear();
    if (value.empty()) {
        // Not the same as unset: an empty list must never become every disk.
        error = "set but empty";
        return false;
    }
    for (;;) {
        size_t colon = value.find(':');
        std::string_view entry = value.substr(0, colon);
        if (entry.empty()) {
            error = "empty entry (a doubled, leading or trailing colon)";
            paths.clear();
            return false;
        }
        paths.emplace_back(entry);
        if (colon == std::string_view::npos) return true;
        value.remove_prefix(colon + 1);
    }
}

bool is_whole_disk_name(std::string_view name) { return kind_length(name) != 0; }

bool disk_name_less(std::string_view a, std::string_view b)
{
    std::string_view ka = a.substr(0, kind_length(a)), kb = b.substr(0, kind_length(b));
    if (ka != kb) return ka < kb;
    return compare_runs(a.substr(ka.size()), b.substr(kb.size())) < 0;
}

std::vector<std::string> whole_disks(std::vector<std::string> names)
{
    std::erase_if(names, [](const std::string& n) { return !is_whole_disk_name(n); });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return disk_name_less(a, b); });
    return names;
}

bool parse_removable(std::string_view contents)
{
    while (!contents.empty() && (contents.back() == '\n' || contents.back() == ' ')) contents.remove_suffix(1);
    return contents == "1";
}

int linux_disks_open(std::string& error)
{
    linux_disks_close();
    open_mode = OpenMode::held;
    tell_tails = true;
    report_lines.clear();
    others_left_out = 0;
    marked_seen = 0;
    disks_seen.clear();
    error.clear();
    int status = disk_log_open(error);
    if (status == 0) {
        loops = bound_loops("/sys/block", "/dev");
        if (const char* list = std::getenv("VELQOR_DISKS"))
            status = open_listed(list, error);
        else
            open_discovered("/sys/block", "/dev");
    }
    if (status != 0) linux_disks_close();
    return status;
}

int linux_disks_reopen(std::string& error)
{
    linux_disks_close();
    std::string earlier = report_lines;
    int status = linux_disks_open(error);
    // The listing's own lines come afresh; the others stay.
    std::string kept;
    for (size_t at = 0; at < earlier.size();) {
        size_t end = earlier.find('\n', at);
        end = end == std::string::npos ? earlier.size() : end + 1;
        std::string line = earlier.substr(at, end - at);
        if (report_lines.find(line) == std::string::npos) kept += line;
        at = end;
    }
    report_lines = kept + report_lines;
    return status;
}

int linux_disks_open_viewing(std::string& error, const char* disk)
{
    linux_disks_close();
    open_mode = OpenMode::viewing;
    tell_tails = true;
    report_lines.clear();
    marked_seen = 0;
    disks_seen.clear();
    error.clear();
    int status = disk_log_open(error);
    if (status == 0) {
        loops = bound_loops("/sys/block", "/dev");
        if (disk) {
            LinuxDisk d{};
            struct stat identity{};
            std::string why;
            if (open_disk(disk, d, identity, why, OpenMode::viewing)) {
                disks.push_back(d);
            } else {
                error = program_message(printable(disk) + ": " + why);
                status = exit_refused;
            }
        } else if (const char* list = std::getenv("VELQOR_DISKS")) {
            status = open_listed(list, error);
        } else {
            open_discovered("/sys/block", "/dev");
        }
    }
    if (status != 0) linux_disks_close();
    return status;
}

bool linux_disk_take_hold(LinuxDisk& d, std::string& why)
{
    if (!d.viewing) return true;
    // A loop device set up since the disk was opened counts too.
    loops = bound_loops("/sys/block", "/dev");
    LinuxDisk held{};
    struct stat identity{}, viewed{};
    if (!open_disk(d.path, held, identity, why, OpenMode::held, &d)) return false;
    if (fstat(d.fd, &viewed) != 0 || !same_file(viewed, identity) || held.size_bytes != d.size_bytes ||
        held.sector_bytes != d.sector_bytes) {
        close(held.fd);
        why = "it is no longer the disk that was opened";
        return false;
    }
    close(d.fd);
    d.fd = held.fd;
    d.direct = held.direct;
    d.viewing = false;
    d.hold_notice.clear();
    if (d.block_device && !d.direct) linux_disk_buffered(d);
    return true;
}

void linux_disks_close()
{
    linux_disks_flush();
    for (const LinuxDisk& d : disks) close(d.fd);
    disks.clear();
    disk_log_close();
}

std::string linux_disks_report() { return report_lines; }
int linux_disks_left_out() { return others_left_out; }
int linux_disks_marked() { return marked_seen; }

std::string linux_disks_seen()
{
    if (disks_seen.empty()) return "Ningún disco visto.";
    std::string line = "Discos vistos:";
    for (size_t i = 0; i < disks_seen.size(); ++i) line += (i ? ", " : " ") + disks_seen[i];
    return line + ".";
}

int linux_disk_flush(LinuxDisk& d)
{
    if (!d.written) return d.flush_error;
    d.written = false;
    int rc;
    do rc = fdatasync(d.fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && d.flush_error == 0) {
        d.flush_error = errno;
        report_lines += program_message(printable(d.path) + ": data written may not have reached the disk: flush failed: " +
                                        std::strerror(errno)) +
                        "\n";
    }
    return d.flush_error;
}

void linux_disks_flush()
{
    for (LinuxDisk& d : disks) linux_disk_flush(d);
}

void linux_disk_buffered(const LinuxDisk& d)
{
    report_lines += program_message(printable(d.path) + ": direct I/O refused; written through the page cache") + "\n";
    disk_log_buffered(uint8_t(0x80 + (&d - disks.data())), d.path);
}

void linux_disks_note(const std::string& text) { report_lines += program_message(text) + "\n"; }

int linux_disk_count() { return int(disks.size()); }
const LinuxDisk& linux_disk(int index) { return disks.at(size_t(index)); }
