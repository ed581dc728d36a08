// Start-up survey, the switch, the stamp, the fixed screen and shutdown.
#include <gtest/gtest.h>

#include "drive/transfer_buffer.h"
#include "platform/dos.h"
#include "platform/text_page.h"
#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"

namespace {

struct Startup : ::testing::Test {
    void SetUp() override { reset_program_state(); }

    // Runs the program until ESC on the main screen.
    int run(std::vector<std::string> args = {})
    {
        sim.args = std::move(args);
        sim_key(keys::esc);
        std::vector<const char*> argv{sim.program_path.c_str()};
        for (auto& a : sim.args) argv.push_back(a.c_str());
        return program_main(int(argv.size()), argv.data());
    }

    // Runs the program until it waits on the main screen, which stays drawn.
    void run_to_main_screen()
    {
        sim.idle_limit = 10;
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_THROW(program_main(1, argv), SimStalled);
    }
};

TEST_F(Startup, TwelveReportedDisksGiveEight)
{
    for (int i = 0; i < 12; ++i) sim_add_disk(100000 + i).keep_data = false;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(session.drive_count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drive_table[i].total_sectors, uint64_t(100000 + i));
    EXPECT_EQ(drive_table[8 - 1].heads, 255);
}

TEST_F(Startup, NoDiskProbesNothing)
{
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(session.drive_count, 0);
    for (const auto& q : sim.log) EXPECT_EQ(hi(q.in.ax), 0x08) << "only the count query";
}

TEST_F(Startup, FailedExtendedQueryShowsNoCylinders)
{
    sim_add_disk(100000);
    sim_add_disk(200000).edd_status = 0x07;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(drive_table[0].cylinders, int16_t(100000 / 255 / 63));
    // the scratch record is reused: the first disk's total makes the second's
    // failed query a failure rather than a fallback to CHS
    EXPECT_EQ(drive_table[1].cylinders, 0);
    EXPECT_EQ(drive_table[1].heads, 255);
    EXPECT_EQ(drive_table[1].sectors_per_track, 63);
    EXPECT_EQ(drive_table[1].sector_factor, 1);
}

struct SwitchCase {
    std::vector<std::string> args;
    int16_t single;
};

class Switch : public Startup, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switch, SelectsSingleSectorMode)
{
    run(GetParam().args);
    EXPECT_EQ(session.single_sector_mode, GetParam().single);
}

INSTANTIATE_TEST_SUITE_P(Forms, Switch,
                         ::testing::Values(SwitchCase{{"/1"}, 1}, SwitchCase{{"/10"}, 1}, SwitchCase{{"abc/1"}, 1},
                                           SwitchCase{{"/2"}, 0}, SwitchCase{{"x", "/1"}, 0}, SwitchCase{{}, 0}));

TEST_F(Startup, TitleCarriesTheProgramFilesDate)
{
    sim.files[sim.program_path].date = uint16_t((2003 - 1980) << 9 | 12 << 5 | 31);
    run_to_main_screen();
    EXPECT_EQ(sim_text(15, 25, 51), "Utilitario de destrucción de datos 3.0 (12-31-2003)");
    EXPECT_EQ(sim_attr(15, 25), 0x74);
    EXPECT_EQ(session.program_path, sim.program_path);
}

TEST_F(Startup, UnreadableStampShowsZeros)
{
    run_to_main_screen();
    EXPECT_EQ(sim_text(15, 25, 51), "Utilitario de destrucción de datos 3.0 (00-00-1980)");
}

TEST_F(Startup, FixedScreenParts)
{
    run_to_main_screen();
    EXPECT_EQ(sim_text(38, 1, 6), "Velqor");
    EXPECT_EQ(sim_attr(1, 1), 0x1F);
    EXPECT_EQ(sim_attr(80, 1), 0x1F);
    EXPECT_EQ(sim_attr(1, 2), 0x3F);
    EXPECT_EQ(sim_attr(80, 24), 0x3F);
    EXPECT_EQ(sim_text(72, 25, 8), "Esc Sale");
    EXPECT_EQ(sim_attr(72, 25), 0x74);
    EXPECT_EQ(sim_attr(75, 25), 0x70);
    EXPECT_EQ(sim_attr(1, 25), 0x70);
    EXPECT_EQ(sim.mouse_x, 0);
}

// A disk that came up after the start is offered after F5, on the boot
// image only; elsewhere the key and the status line are as they were.
TEST_F(Startup, OnTheBootImageF5ListsTheDisksAgain)
{
    for (bool image : {false, true}) {
        SetUp();
        sim.rescan_offered = image;
        sim_add_disk(100000).keep_data = false;
        sim_add_disk_on_rescan(200000);
        sim_keys({0x3F00});
        run_to_main_screen();
        EXPECT_EQ(sim_text(2, 25, 9), image ? "F5 Discos" : "         ") << image;
        EXPECT_EQ(session.drive_count, image ? 2 : 1) << image;
        EXPECT_EQ(sim_text(7, 8, 21), image ? " Disco Rígido 2 (81h)" : std::string(21, ' ')) << image;
        if (image) {
            EXPECT_EQ(drive_table[1].total_sectors, 200000u);
        }
        EXPECT_EQ(sim.rescans, image ? 1 : 0);
        // The stalled program never ended: its buffer is let go here.
        dos_free(transfer_buffer);
        transfer_buffer = nullptr;
    }
}

TEST_F(Startup, ShutdownResetsTheScreen)
{
    ASSERT_EQ(run(), 0);
    // mode 03h after the loop: a cleared page
    EXPECT_EQ(sim_text(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(sim_attr(1, 1), 0x07);
    EXPECT_EQ(transfer_buffer, nullptr);
}

TEST_F(Startup, NoMemoryEndsWithStatusOneBeforeAnyDisk)
{
    sim_add_disk(1000);
    sim.memory_short = true;
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(sim_text(1, 1, 36), "Not enough memory to allocate buffer");
    EXPECT_TRUE(sim.log.empty());
    EXPECT_TRUE(sim.input.empty()) << "the key was awaited";
}

}
