// Every process-wide record back to its value at program start, over a
// fresh simulated PC.
#pragma once
#include <cstring>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "platform/sim/sim.h"
#include "shell/main_screen.h"
#include "shell/session.h"
#include "ui/hit_box.h"
#include "ui/save_stack.h"
#include "wipe/progress.h"

inline void reset_program_state()
{
    sim_reset();
    session = WipeSession{};
    for (auto& d : drive_table) d = DriveSummary{};
    transfer_buffer = nullptr;
    list_selection = 0;
    highlight_entry = 3;
    for (auto& b : hit_boxes) b = HitBox{};
    highlighted_box = 0;
    focus_index = 0;
    save_depth = -1;
    std::memset(ata_identify_table, 0, sizeof ata_identify_table);
    for (auto& p : ata_position_map) p = -1;
    aspi_entry = FarPtr{0, 0};
    std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
    for (HiddenArea& h : hidden_areas) h = HiddenArea{};
    percent_done = 0;
}

// A transfer buffer as start-up allocates it.
inline void give_transfer_buffer()
{
    static uint8_t block[transfer_buffer_size];
    transfer_buffer = block;
    far_register(segment_transfer, block, sizeof block);
}
