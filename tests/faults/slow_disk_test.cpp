// The real program over a disk that takes its time with every request (the
// FUSE disk with a delay): the screen keeps up with the passes, and keys
// typed while a write is stalled keep the order and the gaps they came with.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "faults/fault_disk.h"
#include "support/tmux_harness.h"

namespace {

using fault_disk::FaultMount;
using Clock = std::chrono::steady_clock;

// 2 MiB: 64 transfers a pass, many seconds a pass at a tenth of a second each.
constexpr uint64_t disk_bytes = 4096 * 512;

int64_t ms_since(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class SlowDisk : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        std::string why = fault_disk::fuse_unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(mount.start(disk_bytes, 0xE5, {}, why)) << why;
    }

    // Main screen, then the delay, then DoD up to its confirmation.
    void open_confirmation(int delay_ms)
    {
        std::string program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
        ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + mount.disk(), "LC_ALL=C", "LANG=C"}));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
        ASSERT_TRUE(mount.command("delay-ms " + std::to_string(delay_ms) + "\n"));
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Opción de Destrucción", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"M-u"});
        ASSERT_TRUE(tmux_wait_for(run, "[X] Padrón US 5220.22-M", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
    }

    // The stop question answered OK, the report refused, the program left.
    void stop_and_leave()
    {
        ASSERT_TRUE(tmux_wait_for(run, "Parar Ya?..", 5000)) << tmux_capture(run);
        ASSERT_TRUE(mount.command("delay-ms 0\n"));
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Finalizado.", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Escape"});
        for (int waited = 0; tmux_capture(run).find("Quiere guardar") != std::string::npos; waited += 50) {
            ASSERT_LT(waited, 5000) << tmux_capture(run);
            fault_disk::sleep_ms(50);
        }
        tmux_send_keys(run, {"Escape"});
        EXPECT_EQ(tmux_wait_exit(run, 10000), 0) << tmux_capture(run);
    }

    // Rows 21 to 23: the percentage, the bar, the counts, the times, the pass.
    std::string progress_rows()
    {
        auto pane = parse_pane(tmux_capture(run, true));
        return pane_text(pane, 1, 21, 80) + pane_text(pane, 1, 22, 80) + pane_text(pane, 1, 23, 80);
    }

    FaultMount mount;
    TmuxRun run;
};

TEST_F(SlowDisk, PassesShowWithinASecondOfOkAndTheProgressMovesEverySecond)
{
    ASSERT_NO_FATAL_FAILURE(open_confirmation(100));
    tmux_send_keys(run, {"Enter"});
    Clock::time_point ok = Clock::now();
    bool shown = false;
    while (!shown && ms_since(ok) < 1000) shown = tmux_capture(run).find("1 of 3") != std::string::npos;
    ASSERT_TRUE(shown) << "no pass a second after OK\n" << tmux_capture(run);
    EXPECT_EQ(tmux_capture(run).find("Está seguro?"), std::string::npos) << tmux_capture(run);

    // Five seconds of it, never a second without a change.
    std::string last = progress_rows();
    Clock::time_point watched = Clock::now(), changed = watched;
    while (ms_since(watched) < 5000) {
        std::string now = progress_rows();
        if (now != last) {
            last = now;
            changed = Clock::now();
        }
        ASSERT_LT(ms_since(changed), 1000) << "the progress stood still for a second\n" << tmux_capture(run);
    }
    tmux_send_keys(run, {"Escape"});
    ASSERT_NO_FATAL_FAILURE(stop_and_leave());
}

// Esc, then a letter a tenth of a second later, both while one write is
// stalled: the stop question, not Alt and the letter (which stops nothing).
TEST_F(SlowDisk, EscThenALetterDuringAStalledWriteStaysEsc)
{
    ASSERT_NO_FATAL_FAILURE(open_confirmation(400));
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "1 of 3", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    fault_disk::sleep_ms(100);
    tmux_send_keys(run, {"u"});
    ASSERT_NO_FATAL_FAILURE(stop_and_leave());
}

}
