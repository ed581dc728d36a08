// The command-line programs' side of the simulated machine: disks found
// by path in sim.tool.disk_paths, the standard streams kept as text.
#include "platform/tool.h"

#include <cstring>

#include "platform/loop_overlap.h"
#include "platform/sim/sim.h"

// Answers the command-line programs' calls out of the shared state `sim`: what a call finds is set
// there beforehand, and what it did can be read there afterwards. A path leads through
// sim.tool.disk_paths to an index in sim.disks, and 80h plus that index is the drive number the
// other calls take. While sim.tool.created holds a name, that image is provisional: tool_close
// drops its path unless tool_keep_created has cleared the name first. Plain files live apart from
// the disks, in sim.files.
int tool_open(int, char**, std::string&) { return 0; }

void tool_close()
{
    if (sim.tool.created.empty()) return;
    // A refused copy leaves no image behind; the disk stays in the table,
    // only its name goes.
    sim.tool.disk_paths.erase(sim.tool.created);
    sim.tool.created.clear();
}

std::string tool_program_path() { return "/sim/bin/velqor-tool"; }

uint8_t tool_open_disk(const std::string& path, ToolAccess, uint64_t create_bytes, std::string& why)
{
    auto it = sim.tool.disk_paths.find(path);
    if (it == sim.tool.disk_paths.end()) {
        // Zero means the disk must already exist, so a mistyped path ends here instead of becoming
        // a new image.
        if (create_bytes == 0) {
            why = "No such file or directory";
            return 0;
        }
        for (const char* top : {"/dev/", "/proc/", "/sys/"})
            if (path.starts_with(top)) {
                // The prefixes end in a slash so that /device.img is not caught; the message drops
                // it again, "/dev/" giving "/dev".
                why = "no such disk (no image is made under " + std::string(top, std::strlen(top) - 1) + ")";
                return 0;
            }
        // Whole 512-byte sectors only: 1000 bytes make one sector. The path is then tied to the
        // last index, so the new disk must stand at the end of sim.disks.
        sim_add_disk(create_bytes / 512);
        it = sim.tool.disk_paths.emplace(path, int(sim.disks.size()) - 1).first;
        sim.tool.created = path;
    }
    return uint8_t(0x80 + it->second);
}

void tool_keep_created() { sim.tool.created.clear(); }
std::string tool_disk_overlap(uint8_t, uint8_t) { return sim.tool.overlap; }
std::string disk_loop_overlap(uint8_t, uint8_t) { return sim.tool.loop_overlap; }

bool tool_disk_created(uint8_t drive)
{
    auto it = sim.tool.disk_paths.find(sim.tool.created);
    // True only until tool_keep_created or tool_close clears the name, so ask before either.
    return !sim.tool.created.empty() && it != sim.tool.disk_paths.end() && 0x80 + it->second == drive;
}

bool tool_disk_identity(uint8_t drive, ToolDiskIdentity& identity)
{
    SimDisk* d = sim_disk_for(drive);
    if (!d) return false;
    auto it = sim.tool.identities.find(drive);
    if (it != sim.tool.identities.end()) {
        identity = it->second;
        return true;
    }
    // Without a prepared identity one is built from the drive number, so two drives never look
    // alike: 80h gets inode 1, 81h inode 2.
    identity = ToolDiskIdentity{true, 1, uint64_t(drive - 0x80 + 1), d->sectors * d->bytes_per_sector, 0};
    return true;
}

ToolPath tool_path_at(const std::string& path)
{
    ToolPath at;
    if (auto it = sim.tool.disk_paths.find(path); it != sim.tool.disk_paths.end()) {
        at.kind = ToolPath::regular;
        at.what = "a file";
        at.disk = uint8_t(0x80 + it->second);
    } else if (auto other = sim.tool.other_paths.find(path); other != sim.tool.other_paths.end()) {
        at.kind = ToolPath::other;
        at.what = other->second;
    } else if (sim.files.count(path)) {
        at.kind = ToolPath::regular;
        at.what = "a file";
    }
    return at;
}
bool tool_flush_disks() { return true; }
std::string tool_printable(const std::string& path) { return path; }
void tool_out(const std::string& text) { sim.tool.out += text; }
void tool_err(const std::string& text) { sim.tool.err += text; }
bool tool_input_is_terminal() { return sim.tool.input_terminal; }
bool tool_error_is_terminal() { return sim.tool.error_terminal; }

bool tool_read_line(std::string& line)
{
    if (sim.tool.input_lines.empty()) return false;
    line = sim.tool.input_lines.front();
    sim.tool.input_lines.pop_front();
    return true;
}

int tool_stop_signal()
{
    long after = sim.tool.stop_after_requests;
    // A negative count never stops the program, 0 stops it at once, and 3 gives 15 (SIGTERM) as
    // soon as the log holds three entries.
    return after >= 0 && long(sim.log.size()) >= after ? 15 : 0;
}

uint64_t tool_clock_ms() { return uint64_t(sim.clock) * 1000u; }

bool tool_read_file(const std::string& path, uint64_t limit, std::string& contents, std::string& why)
{
    contents.clear();
    if (sim.tool.other_paths.count(path) || sim.tool.disk_paths.count(path)) {
        // A path in both tables is reported as not regular, though tool_path_at would call it a
        // disk.
        why = sim.tool.other_paths.count(path) ? "not a regular file" : "not a file of the program's";
        return false;
    }
    auto it = sim.files.find(path);
    if (it == sim.files.end()) {
        why = "No such file or directory";
        return false;
    }
    // The limit itself still passes: with 100, a file of 100 bytes is read and one of 101 refused.
    if (it->second.data.size() > limit) {
        why = "larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    contents.assign(it->second.data.begin(), it->second.data.end());
    return true;
}

bool tool_create_file(const std::string& path, const std::string& bytes, bool, std::string& why)
{
    if (sim.files.count(path)) {
        why = "already exists; it is never replaced";
        return false;
    }
    sim.files[path].data.assign(bytes.begin(), bytes.end());
    return true;
}

void tool_remove_file(const std::string& path) { sim.files.erase(path); }
