// A FUSE file system serving one disk image that fails on purpose: reads or
// writes of chosen sectors, a disk that dies, a full file system. Faults are
// set on the command line at mount time and changed at run time by writing
// the same commands, one a line, to /control; reading /control tells the
// state. The image appears as /disk.img.
//
//   velqor_faultfs [--fail-read=RANGES] [--fail-write=RANGES] [--fail=RANGES]
//                  [--drop-write=RANGES] [--flaky-read=RANGES:N] [--die-after=BYTES] [--die] [--die-at-flush]
//                  [--space=BYTES] [--delay-ms=N] [--sector-bytes=N]
//                  IMAGE MOUNTPOINT [fuse options]
//
// RANGES is A[-B][,A[-B]...] in sectors, both ends inside; a request that
// touches one fails whole. A flaky range fails the next N reads that touch
// it, then reads well: a weak sector. A dropped range takes every write
// and stores nothing of it, as a failing cache or a counterfeit flash
// drive does: the write succeeds and the sectors keep what they held. die-after N: the disk takes N more
// bytes, and the write that would pass them fails, as does everything
// after it (reads, writes, flushes). die-at-flush: writes are taken, as by
// a disk's cache, and the first flush fails and kills the disk. space N: writes end at byte N, one
// that crosses it is taken in part, as write(2) does on a full file system.
// Commands of /control: fail-read, fail-write, fail, drop-write, flaky-read, die-after,
// space, delay-ms (each with its value), die, die-at-flush, and clear (a healthy disk).
//
// Every file is opened with direct_io and the writeback cache is off, so each
// read or write of a client reaches us as its own request and an error goes
// back to the very call that caused it.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t unlimited = UINT64_MAX;
constexpr const char* image_name = "/disk.img";
constexpr const char* control_name = "/control";
constexpr off_t control_size = 4096;    // room for the state text

struct Range {
    uint64_t first, last;   // sectors, inclusive
};

struct Flaky {
    Range range;
    uint64_t failures_left;
};

struct Faults {
    std::vector<Range> bad_reads, bad_writes, dropped_writes;
    std::vector<Flaky> flaky_reads;
    uint64_t die_after = unlimited;     // bytes written before the disk dies
    bool dead = false;
    bool die_at_flush = false;
    uint64_t space = unlimited;         // bytes from the start that can be written
    unsigned delay_ms = 0;              // every disk request takes this long
};

struct Counts {
    uint64_t written = 0;               // bytes accepted
    uint64_t failed_reads = 0, failed_writes = 0, full_writes = 0;
    uint64_t dropped_sectors = 0;       // sectors of writes taken and not stored
};

std::mutex lock;
Faults faults;
Counts counts;
int image_fd = -1;
uint64_t image_size = 0;
uint64_t sector_bytes = 512;

bool parse_number(std::string_view text, uint64_t& value)
{
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_ranges(std::string_view text, std::vector<Range>& out)
{
    std::vector<Range> ranges;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (comma != std::string_view::npos && text.empty()) return false;
        size_t dash = item.find('-');
        Range r{};
        if (!parse_number(item.substr(0, dash), r.first)) return false;
        r.last = r.first;
        if (dash != std::string_view::npos && !parse_number(item.substr(dash + 1), r.last)) return false;
        if (r.last < r.first) return false;
        ranges.push_back(r);
    }
    if (ranges.empty()) return false;
    out.insert(out.end(), ranges.begin(), ranges.end());
    return true;
}

// One command, "name" or "name value"; false for anything unknown or malformed,
// with nothing changed.
bool apply_command(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    size_t space_at = line.find(' ');
    std::string_view name = line.substr(0, space_at);
    std::string_view value = space_at == std::string_view::npos ? std::string_view() : line.substr(space_at + 1);
    Faults f = faults;
    uint64_t number = 0;
    if (name == "fail-read") {
        if (!parse_ranges(value, f.bad_reads)) return false;
    } else if (name == "fail-write") {
        if (!parse_ranges(value, f.bad_writes)) return false;
    } else if (name == "drop-write") {
        if (!parse_ranges(value, f.dropped_writes)) return false;
    } else if (name == "fail") {
        if (!parse_ranges(value, f.bad_reads) || !parse_ranges(value, f.bad_writes)) return false;
    } else if (name == "flaky-read") {
        size_t colon = value.rfind(':');
        std::vector<Range> ranges;
        if (colon == std::string_view::npos || !parse_ranges(value.substr(0, colon), ranges) ||
            !parse_number(value.substr(colon + 1), number))
            return false;
        for (const Range& r : ranges) f.flaky_reads.push_back(Flaky{r, number});
    } else if (name == "die-after" && parse_number(value, number)) {
        f.die_after = counts.written + number;
    } else if (name == "die" && value.empty()) {
        f.dead = true;
    } else if (name == "die-at-flush" && value.empty()) {
        f.die_at_flush = true;
    } else if (name == "space" && parse_number(value, number)) {
        f.space = number;
    } else if (name == "delay-ms" && parse_number(value, number) && number <= 10000) {
        f.delay_ms = unsigned(number);
    } else if (name == "clear" && value.empty()) {
        f = Faults{};
    } else {
        return false;
    }
    faults = f;
    return true;
}

bool apply_commands(std::string_view text)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && !apply_command(line)) return false;
    }
    return true;
}

std::string state_text()
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "dead %d\nwritten %llu\nfailed-reads %llu\nfailed-writes %llu\nfull-writes %llu\ndropped-sectors %llu\n",
                  faults.dead ? 1 : 0, static_cast<unsigned long long>(counts.written),
                  static_cast<unsigned long long>(counts.failed_reads),
                  static_cast<unsigned long long>(counts.failed_writes),
                  static_cast<unsigned long long>(counts.full_writes),
                  static_cast<unsigned long long>(counts.dropped_sectors));
    return text;
}

bool overlaps(const std::vector<Range>& ranges, uint64_t first, uint64_t last)
{
    for (const Range& r : ranges)
        if (r.first <= last && first <= r.last) return true;
    return false;
}

// A read touching a weak range uses up one of its failures.
bool flaky(std::vector<Flaky>& ranges, uint64_t first, uint64_t last)
{
    bool failed = false;
    for (Flaky& f : ranges)
        if (f.failures_left > 0 && f.range.first <= last && first <= f.range.last) {
            --f.failures_left;
            failed = true;
        }
    return failed;
}

void slow_down(unsigned ms)
{
    if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int fs_getattr(const char* path, struct stat* st, struct fuse_file_info*)
{
    std::memset(st, 0, sizeof *st);
    st->st_uid = getuid();
    st->st_gid = getgid();
    std::string_view p = path;
    if (p == "/") {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
    } else if (p == image_name) {
        st->st_mode = S_IFREG | 0600;
        st->st_nlink = 1;
        st->st_size = off_t(image_size);
        st->st_blocks = off_t((image_size + 511) / 512);
    } else if (p == control_name) {
        st->st_mode = S_IFREG | 0600;
        st->st_nlink = 1;
        st->st_size = control_size;
    } else {
        return -ENOENT;
    }
    return 0;
}

int fs_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags)
{
    if (std::string_view(path) != "/") return -ENOENT;
    for (const char* name : {".", "..", image_name + 1, control_name + 1}) fill(buffer, name, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

int fs_open(const char* path, struct fuse_file_info* fi)
{
    std::string_view p = path;
    if (p != image_name && p != control_name) return -ENOENT;
    fi->direct_io = 1;
    fi->keep_cache = 0;
    return 0;
}

int fs_truncate(const char* path, off_t size, struct fuse_file_info*)
{
    std::string_view p = path;
    if (p == control_name) return 0;    // a shell's "> control"
    if (p == image_name) return uint64_t(size) == image_size ? 0 : -EPERM;
    return -ENOENT;
}

int fs_read(const char* path, char* data, size_t size, off_t offset, struct fuse_file_info*)
{
    std::string_view p = path;
    std::unique_lock<std::mutex> hold(lock);
    if (p == control_name) {
        std::string text = state_text();
        if (uint64_t(offset) >= text.size()) return 0;
        size_t n = std::min(size, text.size() - size_t(offset));
        std::memcpy(data, text.data() + offset, n);
        return int(n);
    }
    if (p != image_name) return -ENOENT;
    slow_down(faults.delay_ms);
    if (uint64_t(offset) >= image_size || size == 0) return 0;
    size = size_t(std::min<uint64_t>(size, image_size - uint64_t(offset)));
    uint64_t first = uint64_t(offset) / sector_bytes, last = (uint64_t(offset) + size - 1) / sector_bytes;
    if (faults.dead || overlaps(faults.bad_reads, first, last) || flaky(faults.flaky_reads, first, last)) {
        ++counts.failed_reads;
        return -EIO;
    }
    ssize_t n = pread(image_fd, data, size, offset);
    return n < 0 ? -errno : int(n);
}

// Stores the write sector by sector, but for the dropped sectors, and
// answers that all of it was written.
int dropping_write(const char* data, size_t size, off_t offset)
{
    for (size_t done = 0; done < size;) {
        uint64_t at = uint64_t(offset) + done;
        uint64_t sector = at / sector_bytes;
        size_t piece = size_t(std::min<uint64_t>(size - done, (sector + 1) * sector_bytes - at));
        if (overlaps(faults.dropped_writes, sector, sector)) {
            ++counts.dropped_sectors;
        } else {
            for (size_t put = 0; put < piece;) {
                ssize_t n = pwrite(image_fd, data + done + put, piece - put, off_t(at + put));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return n < 0 ? -errno : -EIO;
                put += size_t(n);
            }
        }
        done += piece;
    }
    counts.written += size;
    return int(size);
}

int fs_write(const char* path, const char* data, size_t size, off_t offset, struct fuse_file_info*)
{
    std::string_view p = path;
    std::unique_lock<std::mutex> hold(lock);
    if (p == control_name) return apply_commands(std::string_view(data, size)) ? int(size) : -EINVAL;
    if (p != image_name) return -ENOENT;
    slow_down(faults.delay_ms);
    if (size == 0) return 0;
    uint64_t first = uint64_t(offset) / sector_bytes, last = (uint64_t(offset) + size - 1) / sector_bytes;
    if (!faults.dead && counts.written + size > faults.die_after) faults.dead = true;
    if (faults.dead || overlaps(faults.bad_writes, first, last)) {
        ++counts.failed_writes;
        return -EIO;
    }
    // A disk does not grow; a full file system takes what it has room for,
    // as write(2) does, and refuses the rest.
    uint64_t room = std::min(image_size, faults.space);
    if (uint64_t(offset) >= room) {
        ++counts.full_writes;
        return -ENOSPC;
    }
    size = size_t(std::min<uint64_t>(size, room - uint64_t(offset)));
    if (!faults.dropped_writes.empty()) return dropping_write(data, size, offset);
    ssize_t n = pwrite(image_fd, data, size, offset);
    if (n < 0) return -errno;
    counts.written += uint64_t(n);
    return int(n);
}

int fs_fsync(const char* path, int, struct fuse_file_info*)
{
    std::unique_lock<std::mutex> hold(lock);
    if (std::string_view(path) != image_name) return 0;
    if (faults.die_at_flush) faults.dead = true;
    if (faults.dead) return -EIO;
    return fdatasync(image_fd) == 0 ? 0 : -errno;
}

int fs_flush(const char*, struct fuse_file_info*) { return 0; }

void* fs_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    return nullptr;
}

int usage(const char* why)
{
    std::fprintf(stderr, "velqor_faultfs: %s\n", why);
    std::fprintf(stderr,
                 "usage: velqor_faultfs [--fail-read=RANGES] [--fail-write=RANGES] [--fail=RANGES]\n"
                 "       [--drop-write=RANGES]\n"
                 "       [--flaky-read=RANGES:N] [--die-after=BYTES] [--die] [--die-at-flush]\n"
                 "       [--space=BYTES] [--delay-ms=N] [--sector-bytes=N]\n"
                 "       IMAGE MOUNTPOINT [fuse options]\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    std::vector<char*> fuse_args{argv[0]};
    const char* image = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.starts_with("--sector-bytes=")) {
            if (!parse_number(a.substr(15), sector_bytes) || sector_bytes == 0) return usage("bad --sector-bytes");
        } else if (a.starts_with("--") && a.size() > 2) {
            std::string command(a.substr(2));
            size_t eq = command.find('=');
            if (eq != std::string::npos) command[eq] = ' ';
            if (!apply_command(command)) return usage(("bad option " + std::string(a)).c_str());
        } else if (!image && a.front() != '-') {
            image = argv[i];
        } else {
            fuse_args.push_back(argv[i]);
        }
    }
    if (!image) return usage("no image");
    image_fd = open(image, O_RDWR | O_CLOEXEC);
    if (image_fd < 0) return usage((std::string(image) + ": " + std::strerror(errno)).c_str());
    struct stat st {};
    if (fstat(image_fd, &st) != 0 || !S_ISREG(st.st_mode)) return usage("the image must be a regular file");
    image_size = uint64_t(st.st_size);

    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.truncate = fs_truncate;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.fsync = fs_fsync;
    ops.flush = fs_flush;
    ops.init = fs_init;
    int rc = fuse_main(int(fuse_args.size()), fuse_args.data(), &ops, nullptr);
    close(image_fd);
    return rc;
}
