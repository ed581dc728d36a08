// The progress screen: percentage and bar, elapsed, total and remaining
// time, pass counter, the status line with the stop button, and the message
// box that ends a pass.
#pragma once
#include <cstdint>

#include "session/session.h"

extern uint16_t percent_done;

void show_pass_status(const char* name);
void draw_progress_window(const WipeSession& ws);
// The session's failure count at column 68 of row 21, left-aligned in
// `width` columns; a longer count runs on toward the row's end.
void show_error_count(const WipeSession& ws, int width);
// Sector counts of the whole method: done so far and in all; the time
// from the session's clock.
void update_progress(WipeSession& ws, uint64_t done, uint64_t total);
void show_message(const char* text);
