// The command-line programs' side of the simulated machine: disks found
// by path in sim.tool.disk_paths, the standard streams kept as text.
#include "platform/tool.h"

#include "platform/sim/sim.h"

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
        if (create_bytes == 0) {
            why = "No such file or directory";
            return 0;
        }
        sim_add_disk(create_bytes / 512);
        it = sim.tool.disk_paths.emplace(path, int(sim.disks.size()) - 1).first;
        sim.tool.created = path;
    }
    return uint8_t(0x80 + it->second);
}

void tool_keep_created() { sim.tool.created.clear(); }
std::string tool_disk_overlap(uint8_t, uint8_t) { return sim.tool.overlap; }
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
    return after >= 0 && long(sim.log.size()) >= after ? 15 : 0;
}

uint64_t tool_clock_ms() { return uint64_t(sim.clock) * 1000u; }

bool tool_read_file(const std::string& path, std::string& contents)
{
    auto it = sim.files.find(path);
    if (it == sim.files.end()) return false;
    contents.assign(it->second.data.begin(), it->second.data.end());
    return true;
}
