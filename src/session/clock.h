// The time the passes of a session have taken, in whole seconds: from the
// confirmation to the last reading, less the time questions stood open. The
// callers pass the time, read from the monotonic clock, so a calendar clock
// set forward or back mid-pass changes nothing; the clock keeps the
// arithmetic.
#pragma once
#include <cstdint>
#include <string>

struct SessionClock {
    int64_t start_time = 0;       // the confirmation, moved on by the pauses read so far
    int64_t progress_time = 0;    // the last reading: the time taken ends there
    int64_t paused = 0;           // seconds paused since that reading
};

// The operator confirmed: nothing taken yet, so a session that runs no pass
// took no time.
void clock_start(SessionClock& c, int64_t now);
// A question stood open `seconds`: the clock stood still meanwhile. Taken
// off at the next reading, so a question after the last one (the report's)
// leaves the time taken alone.
void clock_pause(SessionClock& c, int64_t seconds);
// Reads the clock at `now`; returns the time taken up to then.
int64_t clock_read(SessionClock& c, int64_t now);
// The time taken up to the last reading.
int64_t clock_elapsed(const SessionClock& c);

// Seconds as H:MM:SS; the hours take as many digits as they need.
std::string format_duration(int64_t seconds);
