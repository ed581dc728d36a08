// The failure count of a session: carried into every later pass, counted
// past the end of the list, kept inside its row however long; and how the
// method ended, as the session records it for the report.
#include <gtest/gtest.h>

#include "ui/screen.h"
#include "wipe/methods.h"
#include "wipe/passes.h"
#include "wipe/progress.h"
#include "wipe_fixture.h"

namespace {

struct FailureCount : WipeTest {
    void restart()
    {
        TearDown();
        SetUp();
    }
    static bool shows(const std::string& screen, const char* text) { return screen.find(text) != std::string::npos; }
    static void choose(int16_t WipeSession::*method)
    {
        session.method_custom = 0;
        session.*method = 1;
    }
};

// A later pass starts with the failures of the earlier ones on the screen.
// Sector 3 fails every write: its group is written sector by sector (64
// stop checks and one more), then the second transfer (one check).
TEST_F(FailureCount, LaterPassesStartWithTheSessionsCount)
{
    struct Case {
        const char* name;
        int16_t WipeSession::*method;
        long polls;                 // stop checks before ESC
        const char* counter;        // the pass that was stopped
        const char* field;          // columns 60 to 72 of row 21
    };
    for (const Case& c : {
             Case{"dod pass 2", &WipeSession::method_dod, 66, "Pass 2 of 3", "Errors: 1    "},
             Case{"dod pass 3", &WipeSession::method_dod, 2 * 66, "Pass 3 of 3", "Errors: 2    "},
             // a verify pass after the failed writes
             Case{"rcmp verify", &WipeSession::method_rcmp, 66, "Pass 2 of 6", "Errors: 1    "},
         }) {
        SCOPED_TRACE(c.name);
        restart();
        disk(128).bad_write = {{3, 0xCC}};
        choose(c.method);
        after_polls(c.polls, {keys::esc});
        std::string screen = screen_at_wait([] { run_method(session, session_disks.destination_record); });
        ASSERT_TRUE(shows(screen, "Parar Ya?..") || shows(screen, "Do you want to stop?")) << screen;
        EXPECT_EQ(sim_text(60, 23, 11), c.counter);
        EXPECT_EQ(sim_text(60, 21, 13), c.field);
    }
}

// The last pass of RCMP verifies a disk whose failures were all writes: the
// closing screen still counts them.
TEST_F(FailureCount, ClosingScreenCountsEveryPass)
{
    disk(1024).bad_write = {{5, 0xCC}, {700, 0xCC}};
    choose(&WipeSession::method_rcmp);
    std::string screen = screen_at_wait([] { run_method(session, session_disks.destination_record); });
    EXPECT_TRUE(shows(screen, "Terminado con errores.")) << screen;
    EXPECT_EQ(sim_text(60, 21, 13), "Errors: 6    ");
    EXPECT_EQ(session.errors.error_count, 6u);
}

// The list keeps the first 2,048 failures; the count goes on.
TEST_F(FailureCount, CountedPastTheListsEnd)
{
    struct Case {
        int16_t passes;
        uint64_t bad;               // sectors 1000 to 1000 + bad - 1 fail
        uint64_t count;
        const char* shown;          // columns 68 to 72 of row 21
    };
    for (const Case& c : {Case{1, 2047, 2047, "2047 "}, Case{1, 2048, 2048, "2048 "}, Case{1, 2049, 2049, "2049 "},
                          Case{3, 3000, 9000, "9000 "}}) {
        SCOPED_TRACE(testing::Message() << c.passes << " passes, " << c.bad << " bad");
        restart();
        SimDisk& d = disk(4096);
        for (uint64_t s = 1000; s < 1000 + c.bad; ++s) d.bad_write[s] = 0xCC;
        session.custom_passes = c.passes;
        sim.idle_limit = 100000;        // a stop check for every failed sector
        std::string screen = screen_at_wait([] { overwrite_pass(session, session_disks.destination_record); });
        EXPECT_TRUE(shows(screen, "Terminado con errores.")) << screen;
        EXPECT_EQ(session.errors.error_count, c.count);
        EXPECT_EQ(sim_text(68, 21, 5), c.shown);
        int listed = listed_errors(session.errors);
        ASSERT_EQ(listed, int(std::min<uint64_t>(c.count, max_errors)));
        // In the order they failed: the first pass's sectors first.
        for (int i = 0; i < listed; ++i) ASSERT_EQ(session.errors.error_sectors[i], -int64_t(1000 + i % c.bad)) << i;
    }
}

// The count's field starts at column 68 and may run to the row's end, never
// onto the next row; a pass start clears what a longer count left.
TEST_F(FailureCount, LongCountsStayOnTheirRow)
{
    struct Case {
        uint64_t count;
        const char* row_end;        // columns 60 to 80 of row 21
    };
    for (const Case& c : {
             Case{0, "Errors: 0            "},
             Case{12345, "Errors: 12345        "},
             Case{1234567890123, "Errors: 1234567890123"},
             Case{uint64_t(1) << 60, "Errors: 9999999999999"},
         }) {
        SCOPED_TRACE(c.count);
        restart();
        put_cell(1, 22, 'x', 0x3F);
        session.errors.error_count = uint64_t(1) << 60;
        draw_progress_window(session);
        session.errors.error_count = c.count;
        draw_progress_window(session);
        EXPECT_EQ(sim_text(60, 21, 21), c.row_end);
        show_error_count(session, 4);
        EXPECT_EQ(sim_text(60, 21, 21), c.row_end);
        EXPECT_EQ(sim_text(1, 22, 1), "x");
        EXPECT_EQ(sim_attr(80, 21), 0x3F);
    }
}

// How the method ended, whatever an earlier run left in the record.
TEST_F(FailureCount, TheSessionRecordsHowTheMethodEnded)
{
    struct Case {
        const char* name;
        int16_t WipeSession::*method;
        int16_t custom_passes;
        long polls;                 // stop checks before ESC and OK; -1: no stop
        bool bad_sector;
        MethodEnd end;
        int16_t pass;
    };
    auto custom = &WipeSession::method_custom;
    for (const Case& c : {
             Case{"dod completed", &WipeSession::method_dod, 1, -1, false, method_completed, 0},
             Case{"dod with a failure", &WipeSession::method_dod, 1, -1, true, method_completed, 0},
             Case{"dod stopped in 2", &WipeSession::method_dod, 1, 2, false, method_stopped, 2},
             Case{"rcmp stopped in its last verify", &WipeSession::method_rcmp, 1, 10, false, method_stopped, 6},
             Case{"gutmann stopped in 1", &WipeSession::method_gutmann, 1, 0, false, method_stopped, 1},
             Case{"custom stopped in 2 of 3", custom, 3, 2, false, method_stopped, 2},
             Case{"custom of no pass", custom, 0, -1, false, method_no_pass, 0},
         }) {
        SCOPED_TRACE(c.name);
        restart();
        SimDisk& d = disk(128);
        if (c.bad_sector) d.bad_write = {{3, 0xCC}};
        if (c.method != custom) choose(c.method);
        session.custom_passes = c.custom_passes;
        session.method_end = c.end == method_stopped ? method_completed : method_stopped;
        session.ended_in_pass = 9;
        if (c.polls >= 0) after_polls(c.polls, {keys::esc, keys::letter('o'), keys::enter});
        else after_polls(1000, {keys::enter});
        run_method(session, record());
        EXPECT_EQ(session.method_end, c.end);
        EXPECT_EQ(session.ended_in_pass, c.pass);
    }
}

}
