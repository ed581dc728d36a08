// DOS files, clock, memory and speaker of the simulated PC.
#include "platform/dos.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/sim/sim.h"
#include "platform/text_page.h"

namespace {

// Lies below the first file handle, 6, and is not in the handles map, so reading or closing it
// finds no file.
constexpr int aspi_handle = 5;

// One open handle. A file opened to read is looked up in sim.files at each read and leaves data
// empty; a created one gathers its bytes in data until dos_commit.
struct OpenFile {
    std::string path;
    bool created;
    std::vector<uint8_t> data;
    size_t position = 0;    // of the next read
};
std::map<int, OpenFile> handles;
int next_handle = 6;

// Keeps the trailing separator: C:\OUT\A.TXT gives C:\OUT\, so a directory in unwritable_dirs must
// be spelled with it. A bare name gives an empty string.
std::string directory_of(const std::string& path)
{
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}

int dos_open(const char* name)
{
    if (std::strcmp(name, "SCSIMGR$") == 0) return sim.aspi_present ? aspi_handle : -1;
    if (!sim.files.count(name)) return -1;
    handles[next_handle] = OpenFile{name, false, {}};
    return next_handle++;
}

// Returns the bytes copied, cut at the file's end and 0 once there. A created handle, or a file
// gone from sim.files since the open, answers -1.
int dos_read(int handle, void* data, uint16_t length)
{
    auto it = handles.find(handle);
    if (it == handles.end() || it->second.created || !sim.files.count(it->second.path)) return -1;
    const std::vector<uint8_t>& contents = sim.files[it->second.path].data;
    size_t& at = it->second.position;
    size_t n = at < contents.size() ? std::min(size_t(length), contents.size() - at) : 0;
    if (n) std::memcpy(data, contents.data() + at, n);
    at += n;
    return int(n);
}

// Goes straight into sim.files without a handle, making the file when it is new. The disk_space
// limit is not applied here.
bool dos_append(const char* path, const void* data, uint16_t length)
{
    if (sim.unwritable_dirs.count(directory_of(path))) return false;
    auto p = static_cast<const uint8_t*>(data);
    auto& contents = sim.files[path].data;
    contents.insert(contents.end(), p, p + length);
    return true;
}

int dos_ioctl_read(int handle, void* data, uint16_t length)
{
    if (handle != aspi_handle || length < 4) return -1;
    const uint8_t entry[4] = {0x00, 0x00, 0x00, 0xC8};   // C800:0000
    std::memcpy(data, entry, 4);
    return 4;
}

bool dos_file_stamp(int handle, uint16_t& time, uint16_t& date)
{
    auto it = handles.find(handle);
    if (it == handles.end()) return false;
    const auto& f = sim.files[it->second.path];
    time = f.time;
    date = f.date;
    return true;
}

void dos_close(int handle) { handles.erase(handle); }

// Nothing appears in sim.files yet: a file already at this path keeps its old contents until
// dos_commit, and for good after dos_discard.
int dos_create(const char* path)
{
    if (sim.unwritable_dirs.count(directory_of(path))) return -1;
    handles[next_handle] = OpenFile{path, true, {}};
    return next_handle++;
}

int dos_write(int handle, const void* data, uint16_t length)
{
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.created) return -1;
    auto& buffer = it->second.data;
    size_t n = length;
    if (sim.disk_space >= 0) {
        // The limit holds for each created file by itself. With disk_space 100 and 90 bytes
        // buffered, a write of 20 stores 10 and returns 10, the short count by which a caller sees
        // a full disk.
        size_t room = buffer.size() < size_t(sim.disk_space) ? size_t(sim.disk_space) - buffer.size() : 0;
        if (n > room) n = room;
    }
    auto p = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), p, p + n);
    return int(n);
}

bool dos_commit(int handle)
{
    auto it = handles.find(handle);
    if (it == handles.end() || !it->second.created) return false;
    // Only the data is replaced; the time and date of an existing entry stay. The handle ends
    // here, so a second commit of it fails.
    sim.files[it->second.path].data = std::move(it->second.data);
    handles.erase(it);
    return true;
}

void dos_discard(int handle) { handles.erase(handle); }

// Breaks sim.clock down without the UTC offset, which local_time_now adds.
DosDateTime dos_now()
{
    time_t t = time_t(sim.clock);
    struct tm tm{};
    gmtime_r(&t, &tm);
    return DosDateTime{uint16_t(tm.tm_year + 1900), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday),
                       uint8_t(tm.tm_hour), uint8_t(tm.tm_min), uint8_t(tm.tm_sec)};
}

int64_t calendar_seconds() { return sim.clock; }
int64_t monotonic_seconds() { return sim.monotonic; }

void* dos_alloc(size_t size) { return sim.memory_short ? nullptr : std::malloc(size); }
void dos_free(void* block) { std::free(block); }

void dos_print(const char* text) { text_page_teletype(text); }

void speaker_beep(unsigned hz, unsigned ms) { sim.beeps.emplace_back(hz, ms); }

void sim_reset_dos()
{
    handles.clear();
    next_handle = 6;
}
