/*
 * Keeps a session's time from start, last reading and pending pauses, and formats durations. With
 * start 100 and a pause of 30, a reading at 190 moves the start to 130 and gives 60.
 */
#include "session/clock.h"

void clock_start(SessionClock& c, int64_t now)
{
    c = SessionClock{now, now, 0};
}

void clock_pause(SessionClock& c, int64_t seconds) { c.paused += seconds; }

int64_t clock_read(SessionClock& c, int64_t now)
{
    // Moving the start on keeps every later reading free of the pause too.
    c.start_time += c.paused;
    c.paused = 0;
    c.progress_time = now;
    return clock_elapsed(c);
}

int64_t clock_elapsed(const SessionClock& c) { return c.progress_time - c.start_time; }

// For 3725 the parts are 1, 2 and 5, giving "1:02:05".
std::string format_duration(int64_t seconds)
{
    int64_t h = seconds / 3600;
    int64_t m = seconds % 3600 / 60;
    int64_t s = seconds - 3600 * h - 60 * m;
    std::string out = std::to_string(h);
    for (int64_t part : {m, s}) {
        std::string digits = std::to_string(part);
        out += digits.size() < 2 ? ":0" : ":";
        out += digits;
    }
    return out;
}
