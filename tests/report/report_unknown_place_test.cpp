// A program that does not know where its own file is: the report is
// refused as one that cannot be written, never put in the current directory.
#include "report_fixture.h"

namespace {

class UnknownProgramPlace : public ReportTest {};

TEST_F(UnknownProgramPlace, SavingTheReportShowsTheWriteError)
{
    session.program_path = "";
    DriveRecord disk = add_drive(0, 78165360, 255, 63);
    answer(keys::enter);
    EXPECT_THROW(write_session_report(disk, disk, "wipe"), SimStalled);
    std::string screen = sim_screen();
    EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Write Error. Do you want to continue?"), std::string::npos) << screen;
    EXPECT_TRUE(sim.files.empty());

    // Either answer ends it with nothing written.
    for (uint16_t key : {keys::enter, keys::esc}) {
        SetUp();
        session.program_path = "";
        answer(keys::enter);
        answer(key);
        write_session_report(disk, disk, "wipe");
        EXPECT_TRUE(sim.files.empty());
        EXPECT_TRUE(sim.input.empty());
    }
}

}
