// A disk that hides sectors from the wipe, over the simulated PC: the red
// panel row, the message box before the confirmation, the report line and
// the notice on leaving; a disk that hides nothing shows none of them.
#include <gtest/gtest.h>

#include <string>

#include "golden/golden_page.h"
#include "platform/dos.h"
#include "programs/velqor/velqor_program.h"
#include "support/ata_blocks.h"
#include "support/program_state.h"
#include "support/sim_events.h"

namespace {

using namespace keys;

const std::string report_path = "C:\\VELQOR\\WIPE.RPT";
const std::string box_text = "El área oculta de 976 sectores no se borrará.";

struct HiddenAreaScreens : ::testing::Test {
    void SetUp() override
    {
        // A program left waiting keeps its transfer buffer; a case that
        // starts it twice gives the first one back.
        if (transfer_buffer) dos_free(transfer_buffer);
        reset_program_state();
        sim.mouse_installed = false;
    }

    // Disk 80h at the primary master, with 976 sectors behind a host
    // protected area when `hpa`; disk 81h without any ATA position.
    static void two_disks(bool hpa)
    {
        sim_add_disk(2000);
        sim_add_disk(1000);
        sim.cmos_drive_types = 0xF0;
        SimMachine::AtaPosition& at = sim.ata[0];
        at.answer = SimMachine::AtaPosition::ready;
        fill_identify(at.block.data(), {2000, true, true, false});
        at.native_answers = true;
        at.native_max = hpa ? 2975 : 1999;
    }

    // Runs until the program waits for input the test did not give.
    static void run_until_waiting(const SimEvents& events)
    {
        sim_queue(events);
        sim.idle_limit = 10;
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_THROW(program_main(1, argv), SimStalled);
    }

    // Runs to the end: the events, then Esc on the main screen.
    static void run_to_the_end(const SimEvents& events)
    {
        sim_queue(events + SimEvents{idle(1), key(esc)});
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_EQ(program_main(1, argv), 0);
    }

    static std::string report() { return std::string(sim.files[report_path].data.begin(), sim.files[report_path].data.end()); }
};

// A DoD session on the highlighted disk, its report saved; the hidden-area
// box, when there is one, is answered with OK before the confirmation.
SimEvents dod_session(bool box)
{
    SimEvents e = {idle(1), key(enter), idle(1), key(alt('u')), key(enter)};
    if (box) e = e + SimEvents{idle(1), key(enter)};
    return e + SimEvents{idle(1), key(enter), idle(5000), key(enter), idle(1), key(enter)};
}

TEST_F(HiddenAreaScreens, PanelRowShowsTheHiddenSectorsInRed)
{
    two_disks(true);
    run_until_waiting({});
    EXPECT_EQ(sim_text(40, 16, 25), "Area oculta: 976 sectores");
    for (int x = 40; x < 65; ++x) EXPECT_EQ(sim_attr(x, 16), 0x74) << "column " << x;
    EXPECT_EQ(sim_text(65, 16, 11), std::string(11, ' '));
    EXPECT_EQ(sim_attr(65, 16), 0x7F);
    EXPECT_EQ(sim_text(38, 16, 1), "║");
    EXPECT_EQ(sim_text(77, 16, 1), "║");
}

TEST_F(HiddenAreaScreens, DisksWithoutAHiddenAreaShowThePanelAsBefore)
{
    // Moving from a disk that hides sectors to one that does not leaves
    // the page exactly as when no disk hides any.
    two_disks(false);
    run_until_waiting({idle(1), key(down)});
    std::string without = golden::page_dump();
    EXPECT_EQ(sim_text(39, 16, 38), std::string(38, ' '));

    SetUp();
    two_disks(true);
    run_until_waiting({idle(1), key(down)});
    EXPECT_EQ(golden::page_dump(), without);
}

TEST_F(HiddenAreaScreens, MessageBoxComesBeforeTheConfirmation)
{
    two_disks(true);
    run_until_waiting({idle(1), key(enter), idle(1), key(alt('u')), key(enter)});
    std::string screen = sim_screen();
    EXPECT_NE(screen.find(box_text), std::string::npos);
    EXPECT_NE(screen.find("Aviso"), std::string::npos);
    EXPECT_EQ(screen.find("Borrar Disco"), std::string::npos);

    SetUp();
    two_disks(true);
    run_until_waiting({idle(1), key(enter), idle(1), key(alt('u')), key(enter), idle(1), key(enter)});
    screen = sim_screen();
    EXPECT_EQ(screen.find(box_text), std::string::npos) << "the box closed";
    EXPECT_NE(screen.find("Borrar Disco 80h. Todos los datos de este disco se borrarán."), std::string::npos);
}

TEST_F(HiddenAreaScreens, NoBoxForADiskThatHidesNothing)
{
    two_disks(true);
    run_until_waiting({idle(1), key(down), idle(1), key(enter), idle(1), key(alt('u')), key(enter)});
    std::string screen = sim_screen();
    EXPECT_EQ(screen.find(box_text), std::string::npos);
    EXPECT_NE(screen.find("Borrar Disco 81h."), std::string::npos);
}

TEST_F(HiddenAreaScreens, ReportNamesTheHiddenSectorsAfterTheLbaParameters)
{
    two_disks(true);
    run_to_the_end(dod_session(true));
    std::string r = report();
    EXPECT_NE(r.find("LBA Parameters:\r\n"
                     "Cylinders: 0      Heads: 255 Sectors: 63 Total: 0         Size: 0.00GB\r\n"
                     "Hidden area      : 976 sectors (HPA), not overwritten\r\n"
                     "\r\n"
                     "Starting Position:\r\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("No error found.\r\n"), std::string::npos);
    ASSERT_EQ(sim.leave_notices.size(), 1u);
    EXPECT_EQ(sim.leave_notices[0].first, 0x80);
    EXPECT_EQ(sim.leave_notices[0].second, "hidden area of 976 sectors (HPA), not overwritten");
}

TEST_F(HiddenAreaScreens, NothingHiddenAddsNoLine)
{
    two_disks(false);
    run_to_the_end(dod_session(false));
    std::string r = report();
    EXPECT_NE(r.find("No error found.\r\n"), std::string::npos);
    EXPECT_EQ(r.find("Hidden"), std::string::npos);
    EXPECT_TRUE(sim.leave_notices.empty());
}

}
