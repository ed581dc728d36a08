// The main screen of the real binary over two image files of different
// sizes: the disk rows, the highlight, the panel of the highlighted disk
// following the arrow and digit keys, and the way out with ESC.
#include <gtest/gtest.h>

#include "support/session_driver.h"
#include "support/tmux_harness.h"

namespace {

// 100 MiB and 3 GiB, both sparse.
constexpr uint64_t small_sectors = 204800;
constexpr uint64_t large_sectors = 6291456;

struct Panel {
    const char* total;      // column 66 of row 13
    const char* size;       // column 70 of row 14
};
constexpr Panel panels[2] = {{"    204800", "  0.10"}, {"   6291456", "  3.22"}};

class MainScreen : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        ASSERT_TRUE(make_image(run.dir + "/a.img", small_sectors, false));
        ASSERT_TRUE(make_image(run.dir + "/b.img", large_sectors, false));
        ASSERT_TRUE(tmux_start(run, {VELQOR_BINARY},
                               {"VELQOR_DISKS=" + run.dir + "/a.img:" + run.dir + "/b.img"}));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    }

    // The pane once the panel shows disk `row`'s total, or as it stands
    // after the wait.
    std::vector<std::vector<PaneCell>> pane_showing(int row)
    {
        std::vector<std::vector<PaneCell>> pane;
        for (int waited = 0; waited <= 3000; waited += 50) {
            pane = parse_pane(tmux_capture(run, true));
            if (pane_text(pane, 66, 13, 10) == panels[row].total) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return pane;
    }

    TmuxRun run;
};

void expect_bar(const std::vector<std::vector<PaneCell>>& pane, int row, uint8_t attribute)
{
    // The bar is 23 cells from column 7 of the row.
    for (int column = 7; column < 7 + 23; ++column)
        EXPECT_EQ(int(pane[size_t(row - 1)][size_t(column - 1)].attribute), int(attribute))
            << "row " << row << " column " << column;
}

void expect_highlighted(const std::vector<std::vector<PaneCell>>& pane, int chosen)
{
    EXPECT_EQ(pane_text(pane, 7, 7, 21), " Disco Rígido 1 (80h)");
    EXPECT_EQ(pane_text(pane, 7, 8, 21), " Disco Rígido 2 (81h)");
    EXPECT_EQ(pane_text(pane, 7, 9, 21), std::string(21, ' ')) << "no third row";
    for (int row = 0; row < 2; ++row) expect_bar(pane, 7 + row, row == chosen ? 0x74 : 0x7F);
    EXPECT_EQ(pane_text(pane, 66, 13, 10), panels[chosen].total);
    EXPECT_EQ(pane_text(pane, 70, 14, 6), panels[chosen].size);
    EXPECT_EQ(int(pane[12][65].attribute), 0x74) << "panel values in red";
}

struct Step {
    const char* key;
    int chosen;             // the highlighted row after the key
};

TEST_F(MainScreen, HighlightAndPanelFollowTheKeysThenEscLeaves)
{
    {
        SCOPED_TRACE("at start");
        expect_highlighted(pane_showing(0), 0);
    }
    // Arrows wrap at either end; a digit beyond the disk count changes nothing.
    const Step steps[] = {{"Down", 1}, {"Down", 0}, {"Up", 1}, {"3", 1}, {"1", 0}, {"Right", 1}, {"Left", 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        tmux_send_keys(run, {step.key});
        if (std::string(step.key) == "3") std::this_thread::sleep_for(std::chrono::milliseconds(200));
        expect_highlighted(pane_showing(step.chosen), step.chosen);
    }

    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0) << tmux_capture(run);
    expect_terminal_given_back(run);
}

}
