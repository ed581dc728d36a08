// An image whose last bytes make no whole sector, over the simulated PC:
// the panel's free row and a box before the confirmation say how many
// bytes no pass reaches; the saved wipe is INCOMPLETE with the count.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"
#include "support/sim_events.h"

namespace {

using namespace keys;

const std::string box_text = "Los últimos 100 bytes de la imagen no se borrarán.";

struct ImageTailScreens : ::testing::Test {
    void SetUp() override
    {
        if (transfer_buffer) dos_free(transfer_buffer);
        reset_program_state();
        sim.mouse_installed = false;
        sim_add_disk(2000).tail_bytes = 100;
        sim.image_disks.insert(0x80);
    }
    static void run_until_waiting(const SimEvents& events)
    {
        sim_queue(events);
        sim.idle_limit = 10;
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_THROW(program_main(1, argv), SimStalled);
    }
};

TEST_F(ImageTailScreens, PanelRowAndBoxSayTheBytesNoPassReaches)
{
    run_until_waiting({});
    EXPECT_EQ(sim_text(40, 16, 32), "Bytes tras el último sector: 100");
    EXPECT_EQ(sim_attr(40, 16), 0x74);

    SetUp();
    run_until_waiting({idle(1), key(enter), idle(1), key(alt('u')), key(enter)});
    std::string screen = sim_screen();
    EXPECT_NE(screen.find(box_text), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Borrar Disco"), std::string::npos);
}

TEST_F(ImageTailScreens, TheSavedWipeIsIncompleteWithTheCount)
{
    SimEvents e = {idle(1), key(enter), idle(1), key(alt('u')), key(enter), idle(1), key(enter),
                   idle(1), key(enter), idle(5000), key(enter), idle(1), key(enter), idle(1), key(esc)};
    sim_queue(e);
    const char* argv[] = {sim.program_path.c_str()};
    EXPECT_EQ(program_main(1, argv), 0);
    EXPECT_EQ(sim.last_record.verdict, "INCOMPLETE");
    EXPECT_EQ(sim.last_record.tail_bytes, 100u);
    EXPECT_NE(sim.last_record.verdict_detail.find("The last 100 bytes of the image"), std::string::npos)
        << sim.last_record.verdict_detail;
}

}
