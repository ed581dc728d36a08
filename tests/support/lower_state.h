// Every process-wide record of the layers every program shares (ui,
// session, drive) back to its value at program start, over a fresh
// simulated PC: what the tests of any program above them start from.
#pragma once
#include <cstring>

#include "drive/identify.h"
#include "drive/transfer_buffer.h"
#include "platform/sim/sim.h"
#include "session/disks.h"
#include "session/session.h"
#include "ui/hit_box.h"
#include "ui/save_stack.h"

inline void reset_lower_state()
{
    sim_reset();
    session = WipeSession{};
    session_disks = SessionDisks{};
    for (auto& d : drive_table) d = DriveSummary{};
    transfer_buffer = nullptr;
    for (auto& b : hit_boxes) b = HitBox{};
    highlighted_box = 0;
    focus_index = 0;
    save_depth = -1;
    std::memset(ata_identify_table, 0, sizeof ata_identify_table);
    for (auto& p : ata_position_map) p = -1;
    aspi_entry = FarPtr{0, 0};
    std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
}
