// The session clock: what the passes have taken, with the questions' time
// left out, and its text.
#include <gtest/gtest.h>

#include <vector>

#include "session/clock.h"

namespace {

// One step of a session, at a calendar time.
struct Step {
    enum Kind { start, pause, read } kind;
    int64_t value;      // the time now, or the seconds a question stood open
};

// Replays each case's steps on a fresh clock. The expected time is the last reading, less the
// start and the pauses before that reading: start 1000, pauses 5 and 7, read at 1100 give 88.
TEST(SessionClock, TimeTakenLeavesOutTheQuestions)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Can be negative: a reading earlier than the start is not raised to zero, so 940 after
        // 1000 gives -60.
        int64_t elapsed;
    };
    const Case cases[] = {
        {"started, never read", {{Step::start, 1000}}, 0},
        {"read once", {{Step::start, 1000}, {Step::read, 1090}}, 90},
        {"a question left out of the next reading", {{Step::start, 1000}, {Step::read, 1010}, {Step::pause, 30}, {Step::read, 1050}}, 20},
        {"two questions", {{Step::start, 1000}, {Step::pause, 5}, {Step::pause, 7}, {Step::read, 1100}}, 88},
        {"stopped: the reading after the question ends it",
         {{Step::start, 1000}, {Step::read, 1040}, {Step::pause, 25}, {Step::read, 1065}},
         40},
        {"a question after the last reading leaves it alone",
         {{Step::start, 1000}, {Step::read, 1060}, {Step::pause, 600}},
         60},
        {"a later start forgets the earlier session",
         {{Step::start, 1000}, {Step::pause, 50}, {Step::read, 2000}, {Step::start, 5000}},
         0},
        {"a clock set back", {{Step::start, 1000}, {Step::read, 940}}, -60},
        {"past 18 hours", {{Step::start, 0}, {Step::read, 70000}}, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionClock clock{};
        int64_t last = 0;
        for (Step s : c.steps) {
            if (s.kind == Step::start) clock_start(clock, s.value);
            if (s.kind == Step::pause) clock_pause(clock, s.value);
            if (s.kind == Step::read) {
                last = clock_read(clock, s.value);
                EXPECT_EQ(last, clock_elapsed(clock)) << "a reading returns the time taken";
            }
        }
        // Checked again after the last step, which need not be a reading: in the restart case the
        // reading at 2000 gave 950, and the start at 5000 must bring it back to 0.
        EXPECT_EQ(clock_elapsed(clock), c.elapsed);
    }
}

// Hours are neither padded nor wrapped at 24, while minutes and seconds take two digits: 3661 is
// 3600 + 60 + 1, so "1:01:01".
TEST(FormatDuration, HoursMinutesSeconds)
{
    struct Case {
        int64_t seconds;
        const char* text;
    };
    // Negative times carry the sign in each nonzero part, as truncating division gives it: -65 is
    // 0 hours, -1 minute, -5 seconds. The last case needs more than 32 bits.
    for (Case c : {Case{0, "0:00:00"}, Case{59, "0:00:59"}, Case{3661, "1:01:01"}, Case{90000, "25:00:00"},
                   Case{36000, "10:00:00"}, Case{359999, "99:59:59"}, Case{360000, "100:00:00"},
                   Case{70000, "19:26:40"}, Case{-65, "0:-1:-5"}, Case{-3600, "-1:00:00"},
                   Case{int64_t(1) << 33, "2386092:56:32"}})
        EXPECT_EQ(format_duration(c.seconds), c.text) << c.seconds;
}

}
