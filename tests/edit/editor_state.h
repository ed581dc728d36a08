// The sector editor over the simulated PC: every record back to its value
// at program start, an image as the disk, and the program run over queued
// keys until it has none left.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "drive/identify.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/disk_choice.h"
#include "edit/edit_program.h"
#include "edit/editor.h"
#include "edit/partitions.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/sim/sim.h"
#include "session/disks.h"
#include "session/session.h"
#include "support/lower_state.h"
#include "support/sim_events.h"
#include "ui/hit_box.h"
#include "ui/save_stack.h"

inline void reset_editor_state()
{
    reset_lower_state();
    editor = Editor{};
    disk_selection = 0;
    search = Search{};
    disk_partitions = DiskPartitions{};
    sim.mouse_installed = false;
    sim.idle_limit = 20000;
}

// A disk as the editor's machine opens it: for viewing.
inline SimDisk& viewed_disk(uint64_t sectors, uint16_t bytes_per_sector = 512)
{
    SimDisk& d = sim_add_disk(sectors, bytes_per_sector);
    d.viewing = true;
    return d;
}

// The image as disk 80h, named on the command line so that it opens at once.
inline SimDisk& image_disk(const std::vector<uint8_t>& image)
{
    SimDisk& d = viewed_disk(image.size() / 512);
    d.data = image;
    sim.args = {"disk.img"};
    return d;
}

namespace edit_keys {
constexpr uint16_t f4 = 0x3E00, f6 = 0x4000, f7 = 0x4100;
constexpr uint16_t ctrl_e = 0x1205, ctrl_f = 0x2106, ctrl_g = 0x2207, ctrl_l = 0x260C, ctrl_n = 0x310E,
                   ctrl_s = 0x1F13, ctrl_w = 0x1117;
}

inline SimEvents typed(const std::string& text)
{
    SimEvents out;
    for (char c : text) out.push_back(key(keys::letter(c)));
    return out;
}

// A dialog (and the search's progress box) drops a key already waiting
// when it opens: the keys after its opening come after a pause.
inline SimEvents dialog(uint16_t opener, const SimEvents& inside)
{
    return SimEvents{key(opener), idle(1)} + inside;
}

// Runs the editor over `events`; it stops where the keys run out.
inline std::string run_editor(const SimEvents& events)
{
    sim_queue(events);
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    try {
        edit_program_main(int(args.size()), args.data());
    } catch (const SimStalled&) {
        // Stopped mid-way: what the program would have given back at its end.
        close_span_buffer();
        dos_free(transfer_buffer);
        transfer_buffer = nullptr;
    }
    return sim_screen();
}
