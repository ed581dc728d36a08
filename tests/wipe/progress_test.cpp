// The progress screen: percentage, bar, the three times, the status line
// and the message box that ends a pass.
#include <gtest/gtest.h>

#include "wipe/progress.h"
#include "wipe_fixture.h"

namespace {

struct Progress : WipeTest {
    int filled_cells()
    {
        int n = 0;
        for (int column = 7; column <= 56; ++column) n += sim_text(column, 21, 1) == "█";
        return n;
    }
};

TEST_F(Progress, PercentageBarAndTimes)
{
    struct Case {
        uint64_t done, total;
        int64_t elapsed;
        const char* percent;
        int cells;
        const char *elapsed_text, *estimate, *left;
    };
    const uint64_t big = 4000000000ull;     // 35 passes of it overflow 32 bits
    for (Case c : {
             Case{0, 999, 10, "  0% ", 0, " 0:00:10", " 2:46:40", " 2:46:30"},
             Case{999, 999, 100, "100% ", 50, " 0:01:40", " 0:01:40", " 0:00:00"},
             Case{499, 999, 120, " 50% ", 25, " 0:02:00", " 0:04:00", " 0:02:00"},
             Case{0, 99, 0, "  1% ", 0, " 0:00:00", " 0:00:00", " 0:00:00"},
             Case{2, 99, 0, "  3% ", 1, " 0:00:00", " 0:00:00", " 0:00:00"},
             Case{big * 20 - 1, big * 35 - 1, 70000, " 57% ", 28, "19:26:40", "34:01:40", "14:35:00"},
             Case{499, 999, -10, " 50% ", 25, "0:00:-10", "0:00:-20", "0:00:-10"},
         }) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        session.clock.start_time = sim.monotonic - c.elapsed;
        draw_progress_window(session);
        update_progress(session, c.done, c.total);
        EXPECT_EQ(sim_text(2, 21, 5), c.percent);
        EXPECT_EQ(filled_cells(), c.cells);
        EXPECT_EQ(sim_text(7, 21, 1), c.cells ? "█" : "▓");
        if (c.cells < 50) {
            EXPECT_EQ(sim_attr(7 + c.cells, 21), 0x30);
        }
        EXPECT_EQ(sim_text(11, 23, 8), std::string(c.elapsed_text).substr(0, 8));
        EXPECT_EQ(sim_text(30, 23, 8), std::string(c.estimate).substr(0, 8));
        EXPECT_EQ(sim_text(48, 23, 8), std::string(c.left).substr(0, 8));
        EXPECT_EQ(session.clock.progress_time, sim.monotonic);
    }
}

TEST_F(Progress, TemplateAndLaterUpdates)
{
    percent_done = 42;
    draw_progress_window(session);
    EXPECT_EQ(sim_text(2, 21, 5), " 42% ");
    EXPECT_EQ(sim_text(3, 23, 62), "Elapsed: 0:00:00     Total: 0:00:00     Left: 0:00:00    Pass ");
    EXPECT_EQ(sim_text(60, 21, 13), "Errors: 0    ");
    EXPECT_EQ(sim_attr(3, 23), 0x3F);

    // The bar grows and the times follow the clock; nothing is repainted
    // that did not change, but what changed is always shown.
    update_progress(session, 249, 999);
    EXPECT_EQ(filled_cells(), 12);
    sim_time_passes(3661);
    update_progress(session, 499, 999);
    EXPECT_EQ(filled_cells(), 25);
    EXPECT_EQ(sim_text(11, 23, 8), " 1:01:01");
    EXPECT_EQ(sim_text(30, 23, 8), " 2:02:02");
    EXPECT_EQ(sim_text(48, 23, 8), " 1:01:01");
    EXPECT_EQ(sim_attr(31, 21), 0x0E);
    EXPECT_EQ(sim_attr(32, 21), 0x30);

    draw_progress_window(session);
    EXPECT_EQ(sim_text(2, 21, 5), " 50% ");
    EXPECT_EQ(filled_cells(), 0);
    update_progress(session, 499, 999);
    EXPECT_EQ(filled_cells(), 25);
    EXPECT_EQ(sim_text(11, 23, 8), " 1:01:01");
}

// Times of hundreds of hours and more, as a Gutmann on a huge disk shows
// them: a shorter time after a longer one leaves none of its digits, and a
// time too long for its field never reaches the next label.
TEST_F(Progress, LongTimesKeepTheirFields)
{
    struct Step {
        uint64_t done, total;
        int64_t elapsed;
        const char* row;
    };
    const uint64_t huge = 35ull * 34359738368ull;   // 35 passes over 16 TiB of sectors
    draw_progress_window(session);
    for (Step s : {
             Step{499, 999, 3000000, "Elapsed:833:20:00    Total:1666:40:00   Left:833:20:00   Pass "},
             Step{999, 999, 3000100, "Elapsed:833:21:40    Total:833:21:40    Left: 0:00:00    Pass "},
             Step{0, huge, 360000, "Elapsed:100:00:00    Total:999999:59:59 Left:99999:59:59 Pass "},
             Step{huge / 2, huge, 360001, "Elapsed:100:00:01    Total:200:00:01    Left:100:00:00   Pass "},
         }) {
        SCOPED_TRACE(s.elapsed);
        session.clock.start_time = sim.monotonic - s.elapsed;
        update_progress(session, s.done, s.total);
        EXPECT_EQ(sim_text(3, 23, 62), s.row);
    }
}

TEST_F(Progress, StatusLineAndMessage)
{
    show_pass_status("Limpio");
    EXPECT_EQ(sim_text(2, 25, 14), "Limpio......  ");
    EXPECT_EQ(sim_attr(2, 25), 0x74);
    EXPECT_EQ(sim_text(70, 25, 10), "  ESC Stop");
    EXPECT_EQ(sim_attr(70, 25), 0x70);
    EXPECT_EQ(sim_attr(72, 25), 0x74);

    std::string screen = screen_at_wait([] { show_message("Finalizado."); });
    EXPECT_NE(screen.find("Mensagem"), std::string::npos);
    EXPECT_NE(screen.find("Finalizado."), std::string::npos);

    reset_engine_state();
    show_pass_status("Limpio");
    after_polls(1, {keys::enter});
    show_message("Finalizado.");
    ASSERT_EQ(sim.beeps.size(), 1u);
    EXPECT_EQ(sim.beeps[0].first, 400u);
    EXPECT_EQ(sim_text(1, 25, 20), std::string(20, ' '));
    for (int column = 1; column <= 20; ++column) EXPECT_EQ(sim_attr(column, 25), 0x74);
}

}
