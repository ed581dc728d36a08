// The real program's report of a session the operator stopped: it names
// the method and the pass the stop came in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

// 512 MiB on tmpfs, sparse: a pass takes about a tenth of a second, so the
// 35 passes leave time to stop one of the later ones.
constexpr uint64_t sectors = 1048576;

// The pass counter's number at column 65 of row 23 ("12 of 35"); 0 when
// none shows.
int shown_pass(TmuxRun& run)
{
    return std::atoi(pane_text(parse_pane(tmux_capture(run)), 65, 23, 3).c_str());
}

TEST(ReportEnding, StoppedGutmannNamesTheMethodAndThePass)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    TmuxRun run;
    FastScratch images;
    ASSERT_FALSE(run.dir.empty());
    ASSERT_FALSE(images.path.empty());
    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    std::string disk = images.path + "/disk.img";
    ASSERT_TRUE(make_image(disk, sectors, false));
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk}));
    ASSERT_TRUE(send_when(run, "Esc Sale", {"Enter"}, 10000));
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"M-p"}));
    ASSERT_TRUE(send_when(run, "[X] Algoritmo  Peter Guttman", {"Enter"}));
    ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter"}));

    // Once a later pass runs, stop; the pass is the one the question stands over.
    for (int waited = 0; shown_pass(run) < 3; waited += 20) {
        ASSERT_LT(waited, 60000) << tmux_capture(run);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Parar Ya?..", 5000)) << tmux_capture(run);
    int pass = shown_pass(run);
    EXPECT_NE(tmux_capture(run).find("Pass " + std::to_string(pass) + " of 35"), std::string::npos) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(send_when(run, "Finalizado.", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Quiere guardar archivo de registro?", {"Enter"})) << tmux_capture(run);
    std::string text = wait_for_report(run.dir + "/WIPE.RPT", 5000);
    ASSERT_TRUE(wait_gone(run, "Quiere guardar archivo de registro?")) << tmux_capture(run);
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);

    auto lines = report_lines(text);
    auto elapsed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Time Elapsed: "); });
    ASSERT_GE(lines.end() - elapsed, 7) << text;
    EXPECT_FALSE(elapsed->starts_with("Time Elapsed: -")) << *elapsed;
    std::vector<std::string> ending(elapsed + 1, elapsed + 7);
    std::vector<std::string> expected = {
        "",
        "Method: Algoritmo  Peter Guttman (35 Pasadas)",
        "Passes: 35",
        "Result: Stopped by the operator in pass " + std::to_string(pass) + " of 35.",
        "",
        "No error found.",
    };
    EXPECT_EQ(ending, expected) << text;
    EXPECT_GE(pass, 3);
    EXPECT_LT(pass, 35);
}

}
