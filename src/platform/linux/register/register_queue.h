// The Linux machine's side of the register: the keys of VELQOR.CFG checked,
// the queue folder beside the program, and the worker that sends.
#pragma once
#include <string>
#include <vector>

#include "platform/linux/process/config_file.h"

// How long the programs wait on leaving for the sets still being sent.
constexpr int register_leave_seconds = 30;

// The queue folder beside the program: one file a set not yet confirmed.
constexpr const char register_queue_folder[] = "QUEUE";

// Starts sending when `config` names a register: what the queue folder
// beside `program_path` holds goes first. `in_memory` keeps the queue in
// memory alone (a stick that cannot be written). Lines for the operator
// (a key refused, http:// beyond this machine, a queue in memory) are added
// to `lines`, each a whole "velqor: ..." line.
void register_begin(const std::string& program_path, const VelqorConfig& config, bool in_memory,
                    std::vector<std::string>& lines);

// What became of the sets, told on leaving after waiting up to `seconds`
// for those still being sent: `sent` names those the register confirmed in
// this run, `unsent` every set not confirmed (queued, refused, or in memory
// and lost at power-off). Each line ends in a line feed.
struct RegisterLeaving {
    std::string sent;
    std::string unsent;
};
RegisterLeaving register_end(int seconds);
