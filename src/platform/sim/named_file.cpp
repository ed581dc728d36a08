// The editor's save and load targets on the simulated PC: its files, its
// disks by their locations, and what a test says a name is.
#include "platform/named_file.h"

#include "platform/sim/sim.h"

std::string save_target_refusal(const char* path)
{
    auto it = sim.named_file_refusals.find(path);
    if (it != sim.named_file_refusals.end()) return it->second;
    for (const auto& [drive, location] : sim.disk_locations)
        if (location == path) return "is a disk of the machine";
    return {};
}

std::string load_source_refusal(const char* path)
{
    auto it = sim.named_file_refusals.find(path);
    if (it != sim.named_file_refusals.end()) return it->second;
    return sim.files.count(path) ? std::string() : std::string("No such file or directory");
}
