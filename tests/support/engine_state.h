// Every process-wide record below the shell back to its value at program
// start, over a fresh simulated PC: what the wipe engine's tests link.
#pragma once
#include "drive/hidden_area.h"
#include "drive/transfer_buffer.h"
#include "platform/memory.h"
#include "support/lower_state.h"
#include "wipe/progress.h"

inline void reset_engine_state()
{
    reset_lower_state();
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
