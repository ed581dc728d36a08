// DOS files, clock, memory and standard output of the Linux machine.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>

#include "platform/linux/dos/durable_file.h"
#include "platform/linux/identity/identify.h"
#include "platform/text_page.h"

namespace {

// The kind decides which calls take a handle: dos_read wants file, dos_ioctl_read wants aspi,
// dos_write and dos_commit want created.
enum class HandleKind { file, aspi, created };

// Owns its descriptor and, when created, its temporary file, until drop_handle or a commit ends
// it. The fd is -1 for aspi and after dos_commit has closed it.
struct Handle {
    HandleKind kind;
    int fd;
    std::string target;     // created: the name it gets on commit
    std::string temporary;  // created: where it is written meanwhile
    bool failed;            // created: a write fell short
};

std::map<int, Handle> handles;
int next_handle = 5;        // 0 to 4 are the standard devices under DOS

// Numbers climb from 5 and a closed one is not handed out again at once, so a stale handle finds
// nothing instead of somebody else's file.
int add_handle(Handle h)
{
    while (handles.count(next_handle)) ++next_handle;
    handles[next_handle] = std::move(h);
    return next_handle++;
}

// The pointer holds until that handle is erased; adding others to the map does not move it.
Handle* find_handle(int handle)
{
    auto it = handles.find(handle);
    return it == handles.end() ? nullptr : &it->second;
}

// The one way out for every handle that was not committed. An unknown number is ignored, so
// closing twice does no harm.
void drop_handle(int handle)
{
    Handle* h = find_handle(handle);
    if (!h) return;
    if (h->fd >= 0) close(h->fd);
    if (h->kind == HandleKind::created) unlink(h->temporary.c_str());
    handles.erase(handle);
}

}

int dos_open(const char* name)
{
    if (std::strcmp(name, "SCSIMGR$") == 0)
        return linux_aspi_present() ? add_handle(Handle{HandleKind::aspi, -1, {}, {}, false}) : -1;
    // Without waiting: a FIFO or a device would hold the program up in open.
    int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st{};
    // Asked of the open descriptor, so what is checked is what will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return add_handle(Handle{HandleKind::file, fd, {}, {}, false});
}

// Reads on until the length is met or the file ends: a short count means the end, 0 that nothing
// was left. An error gives -1 even after some bytes have arrived.
int dos_read(int handle, void* data, uint16_t length)
{
    Handle* h = find_handle(handle);
    if (!h || h->kind != HandleKind::file) return -1;
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(h->fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int(done);
}

bool dos_append(const char* path, const void* data, uint16_t length)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // True only when every byte was written and synced; the close below runs either way and can
    // still turn it false.
    bool ok = done == length && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

int dos_ioctl_read(int handle, void* data, uint16_t length)
{
    Handle* h = find_handle(handle);
    if (!h || h->kind != HandleKind::aspi || length < 4) return -1;
    const uint8_t entry[4] = {0x00, 0x00, 0x00, 0xC8};   // C800:0000, offset first
    std::memcpy(data, entry, 4);
    return 4;
}

bool dos_file_stamp(int handle, uint16_t& time, uint16_t& date)
{
    Handle* h = find_handle(handle);
    struct stat st{};
    if (!h || h->fd < 0 || fstat(h->fd, &st) != 0) return false;
    struct tm tm{};
    time_t t = st.st_mtime;
    if (!localtime_r(&t, &tm)) return false;
    int year = tm.tm_year + 1900;
    // DOS counts years from 1980 in seven bits.
    if (year < 1980 || year > 2107) return false;
    // Seconds are kept in steps of two: 13:45:30 packs as 13, 45 and 15, giving 0x6DAF. The date
    // 2024-03-15 packs as 44, 3 and 15, giving 0x586F.
    time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    date = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    return true;
}

void dos_close(int handle) { drop_handle(handle); }

namespace {

// A program ended by a signal mid-file leaves no temporary file behind.
void discard_created_at_exit()
{
    for (auto& [number, h] : handles)
        if (h.kind == HandleKind::created) unlink(h.temporary.c_str());
}

}

int dos_create(const char* path)
{
    static bool cleanup_armed = false;
    if (!cleanup_armed) {
        std::atexit(discard_created_at_exit);
        cleanup_armed = true;
    }
    std::string target = path;
    std::random_device random;
    // Beside the target, so that the rename stays within one file system.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
        std::string temporary = target + suffix + ".tmp";
        // O_EXCL makes the open fail on any existing name, so the temporary file is always a new
        // one. Only that clash is worth another random suffix; any other error ends the attempts.
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
        if (fd >= 0) return add_handle(Handle{HandleKind::created, fd, target, temporary, false});
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int dos_write(int handle, const void* data, uint16_t length)
{
    Handle* h = find_handle(handle);
    if (!h || h->kind != HandleKind::created) return -1;
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(h->fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Stays set even if later writes succeed, so dos_commit refuses the file whatever the
            // caller made of this result.
            h->failed = true;
            return done ? int(done) : -1;
        }
        done += size_t(n);
    }
    return int(done);
}

// The order matters: the data is synced before the rename, so the target's name never points at
// bytes not yet on disk, and the directory is synced after it.
bool dos_commit(int handle)
{
    Handle* h = find_handle(handle);
    if (!h || h->kind != HandleKind::created) return false;
    // A short write anywhere means a half file: it never replaces the old one.
    bool ok = !h->failed && fsync(h->fd) == 0;
    // Closed even when the sync failed. The fd is then set to -1, so that drop_handle below does
    // not close it a second time.
    ok = close(h->fd) == 0 && ok;
    h->fd = -1;
    if (ok && rename(h->temporary.c_str(), h->target.c_str()) == 0) {
        // Taken before the erase, which destroys the handle h points to. If this last sync fails
        // the result is false, though the new file already has its name.
        std::string dir = directory_of(h->target);
        handles.erase(handle);
        return sync_directory(dir);
    }
    // Removes the temporary file; a target that was there before is left as it was.
    drop_handle(handle);
    return false;
}

void dos_discard(int handle) { drop_handle(handle); }

DosDateTime dos_now()
{
    time_t t = std::time(nullptr);
    struct tm tm{};
    localtime_r(&t, &tm);
    return DosDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                       uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
}

int64_t calendar_seconds() { return int64_t(std::time(nullptr)); }

// Unmoved by changes to the wall clock; only the difference between two readings means anything.
int64_t monotonic_seconds()
{
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec);
}

void* dos_alloc(size_t size)
{
    // Page-aligned, so direct I/O takes the transfer buffer as it is.
    constexpr size_t page = 4096;
    void* block = nullptr;
    // Rounded up to whole pages: 5000 bytes become 8192. A size of 0 rounds to 0 and gets one page
    // below.
    size_t rounded = (size + page - 1) / page * page;
    if (posix_memalign(&block, page, rounded ? rounded : page) != 0) return nullptr;
    return block;
}

void dos_free(void* block) { std::free(block); }

void dos_print(const char* text) { text_page_teletype(text); }
