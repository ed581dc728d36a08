// The report as the operator gets it: the question, the file beside the
// program, its lines, and what happens when it cannot be written.
#include <algorithm>
#include <string>
#include <vector>

#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Drives write_session_report from the operator's question to the finished file and compares the
// result with literal report lines. SetUp makes an identified drive 80h that is both source and
// destination; tests that need two disks add drive 81h. The usual order is to set the session,
// queue a key with answer(), write the report and read it back from the simulated disk. Other
// tests cover cancelling, unknown mode words and failing writes, where an older report must
// survive. Since the session and the simulated PC are globals, tests that loop either call SetUp()
// again or undo what the last round left.
class WipeReport : public ReportTest {
protected:
    void SetUp() override
    {
        // The base class clears the simulated PC and the drive table, so it has to run before the
        // drive is added.
        ReportTest::SetUp();
        // The worked disk: 78,165,360 sectors under 255 heads and 63 sectors.
        source = add_drive(0, 78165360, 255, 63);
        // Twenty words hold 40 characters, so the 18-character model name is followed by 22
        // blanks, and the report keeps them.
        set_ata_text(source, 27, 20, "WDC WD400BB-00JHC0");
        set_ata_text(source, 10, 10, "WD-WMAMC1234567");
        set_ata_text(source, 23, 4, "05.01C05");
        destination = source;
    }
    DriveRecord source{}, destination{};
};

TEST_F(WipeReport, WholeReportWithoutErrors)
{
    sim.files[tools_wipe].data = {'o', 'l', 'd'};      // the previous session's
    // The last sector lies past the last whole cylinder: 78165359 - 4865 * 16065 leaves 9134,
    // which is head 144 and, counting from 1, sector 63. Hence the finish names cylinder 4865
    // although the disk has 4865 cylinders, numbered from 0.
    session.current_sector = 78165359;
    // 3661 seconds are one hour, one minute and one second.
    session.clock.start_time = report_clock - 3661;
    session.clock.progress_time = report_clock;
    session.method_end = method_completed;
    answer(keys::enter);

    write_session_report(source, destination, "wipe");

    // The whole file is compared, so nothing of the old report may remain. The two totals differ
    // because the LBA line counts whole cylinders only: 4865 * 255 * 63 = 78156225.
    Lines expected = {
        "Drive Wipe Report",
        "",
        "Date: 03/07/24  Time: 09:05:02",
        "",
        "The Destination Drive 80h",
        "Model Number     : WDC WD400BB-00JHC0                      ",
        "Serial Number    : WD-WMAMC1234567     ",
        "Firmware Revision: 05.01C05",
        "",
        "Disk Parameters:",
        "Cylinders: 4865   Heads: 255 Sectors: 63 Total: 78165360  Size: 40.02GB",
        "LBA Parameters:",
        "Cylinders: 4865   Heads: 255 Sectors: 63 Total: 78156225  Size: 40.02GB",
        "",
        "Starting Position:",
        "LBA: 0, Cyl:0, Hd:0, Sec:1",
        "",
        "Finishing Position:",
        "LBA: 78165359, Cyl:4865, Hd:144 , Sec:63",
        "",
        "Time Elapsed: 1:01:01",
        "",
        "Method: Puedes personalizar",
        "Passes: 1",
        "Result: Completed.",
        "",
        "No error found.",
    };
    EXPECT_EQ(file_lines(tools_wipe), expected);
    // The single key was used up by the question, and no second dialog asked for another.
    EXPECT_TRUE(sim.input.empty());
}

TEST_F(WipeReport, ErrorTable)
{
    // Failures of the wiped disk are negated; a positive entry belongs to the
    // source and is placed with the source's geometry.
    destination = add_drive(1, 1000000, 16, 63);
    session.errors.error_count = 3;
    session.errors.error_sectors[0] = -1000;
    // Sector 0 has no sign to tell the disks apart; it counts as a failure of the wiped disk and
    // reads as a write error.
    session.errors.error_sectors[1] = 0;
    // With the source's 63 sectors and 255 heads, sector 1008 is head 16, sector 1. The
    // destination's 16 heads would make it cylinder 1, head 0, so the row shows which geometry was
    // used.
    session.errors.error_sectors[2] = 1008;
    session.errors.error_sectors[3] = -77;          // beyond the count: never read
    answer(keys::enter);

    write_session_report(source, destination, "wipe");

    Lines lines = file_lines(tools_wipe);
    ASSERT_GE(lines.size(), 6u);
    // Six lines are the count, two heading lines and three rows. A fourth row would push the count
    // line out of this window.
    Lines tail(lines.end() - 6, lines.end());
    Lines expected = {
        "3 errors found:",
        "LBA        cylinder  head  sector",
        "------------------------------------------------",
        "1000       0         15    56     - Write error",
        "0          0         0     1      - Write error",
        "1008       0         16    1      - Read error",
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(lines.front(), "Drive Wipe Report");
    EXPECT_EQ(lines[4], "The Destination Drive 81h");
}

// With /V a failure a verification found (the disk's own or the read-back
// comparison) says so; without it every failure reads as a failed write.
// The comparison is a pass of its own, told apart from the method's.
TEST_F(WipeReport, VerificationFailuresAndTheComparisonPass)
{
    // Each row pairs a method and the /V setting with the passes line and with the wording
    // expected for a failure of kind failure_verify.
    struct Case {
        int16_t WipeSession::*method;
        int16_t read_back;
        const char* passes;
        const char* verify_failure;
    } cases[] = {
        {&WipeSession::method_dod, 0, "Passes: 3", "  - Write error"},
        {&WipeSession::method_rcmp, 0, "Passes: 6", "  - Write error"},
        {&WipeSession::method_dod, 1, "Passes: 3, and the read-back (/V)", "  - Verify error"},
        {&WipeSession::method_rcmp, 1, "Passes: 6", "  - Verify error"},     // its verifications compare
        {&WipeSession::method_custom, 1, "Passes: 2, and the read-back (/V)", "  - Verify error"},
    };
    for (const Case& c : cases) {
        // The loop does not call SetUp(), so the flags are managed by hand: the default custom
        // method is cleared here and the row's own method at the end of the round.
        session.method_custom = 0;
        session.*c.method = 1;
        session.custom_passes = 2;
        session.read_back_mode = c.read_back;
        session.method_end = method_completed;
        session.errors.error_count = 2;
        session.errors.error_sectors[0] = -1000;
        // The kind is stored beside the sector at the same index. The two failures differ in kind,
        // so one report shows both wordings.
        session.errors.error_kinds[0] = failure_verify;
        session.errors.error_sectors[1] = -1001;
        session.errors.error_kinds[1] = failure_write;
        answer(keys::enter);

        write_session_report(source, destination, "wipe");

        Lines lines = file_lines(tools_wipe);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], std::string("1000       0         15    56   ") + c.verify_failure)
            << c.passes << " read-back " << c.read_back;
        // A failed write keeps its wording whatever the /V setting.
        EXPECT_EQ(lines.back(), "1001       0         15    57     - Write error");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.passes), lines.end()) << c.passes;
        session.*c.method = 0;
    }
}

TEST_F(WipeReport, FullListAndLargeSectorNumbers)
{
    // A full list is some 100 KB, more than one write can carry; sector
    // numbers past 2^32 print whole, and so do their cylinders.
    session.errors.error_count = max_errors;
    for (int i = 0; i < max_errors; ++i) session.errors.error_sectors[i] = -int64_t(i);
    // The last entry is past 2^32 = 4294967296. 5000000000 / 16065 gives cylinder 311235 with 9725
    // left over, which is head 154, sector 24.
    session.errors.error_sectors[max_errors - 1] = -5000000000;
    // One sector further than the last failure, so the finishing position differs from that row
    // only in its sector, 25 instead of 24.
    session.current_sector = 5000000001;
    answer(keys::enter);

    write_session_report(source, destination, "wipe");

    Lines lines = file_lines(tools_wipe);
    auto hyphens = std::find(lines.begin(), lines.end(), std::string(48, '-'));
    ASSERT_NE(hyphens, lines.end());
    EXPECT_EQ(lines.end() - hyphens - 1, max_errors);
    // Only the column heading stands between the count and the hyphens, so a list that is exactly
    // full carries no note about unlisted failures.
    EXPECT_EQ(*(hyphens - 2), "2048 errors found:");
    EXPECT_EQ(lines.back(), "5000000000 311235    154   24     - Write error");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "LBA: 5000000001, Cyl:311235, Hd:154 , Sec:25"), lines.end());
}

TEST_F(WipeReport, NoIdentification)
{
    destination = add_drive(1, 1000000, 16, 63);      // identify block all zero
    answer(keys::enter);

    write_session_report(source, destination, "wipe");

    Lines lines = file_lines(tools_wipe);
    ASSERT_GE(lines.size(), 8u);
    // The placeholder is printed without the blank padding that a real model name keeps.
    EXPECT_EQ(lines[5], "Model Number     : (Not defined)");
    EXPECT_EQ(lines[6], "Serial Number    : (Not defined)");
    EXPECT_EQ(lines[7], "Firmware Revision: (Not defined)");
}

TEST_F(WipeReport, ElapsedTimeLeavesTheQuestionOut)
{
    // The passes took 100 seconds; however long the question stands open
    // afterwards, that is the time taken.
    for (int64_t open : {0, 50, 5000}) {
        SetUp();
        session.clock.start_time = report_clock - 100;
        session.clock.progress_time = report_clock;
        // The clock moves on while the question is open. Measured at writing time, 5000 seconds of
        // waiting would make this 1:25:00; the report has to use progress_time instead.
        answer(keys::enter, open);

        write_session_report(source, destination, "wipe");

        Lines lines = file_lines(tools_wipe);
        ASSERT_GE(lines.size(), 21u);
        EXPECT_EQ(lines[20], "Time Elapsed: 0:01:40") << open;
    }
}

TEST_F(WipeReport, CancelTouchesNothing)
{
    // Escape, Ctrl-C and the letter C, alone or with Alt, all cancel.
    for (uint16_t key : {keys::esc, keys::ctrl_c, keys::letter('c'), keys::alt('c')}) {
        SetUp();
        sim.files[tools_wipe].data = {'o', 'l', 'd'};
        answer(key);

        write_session_report(source, destination, "wipe");

        EXPECT_EQ(sim.files.size(), 1u) << key;
        EXPECT_EQ(file_text(tools_wipe), "old") << key;
        // The key is gone, so the question was really asked and cancelled, not skipped as it is
        // for an unknown mode word.
        EXPECT_TRUE(sim.input.empty()) << key;
    }
}

TEST_F(WipeReport, GeometryOfTheDriveTableAndOfTheBios)
{
    // The table's geometry and the BIOS's are given apart, with the two lines of the report that
    // each row expects from them.
    struct Case {
        uint64_t sectors;
        int16_t table_heads, table_sectors, factor;
        uint16_t bios_heads;
        uint8_t bios_sectors;
        const char* disk_line;
        // The totals follow from whole cylinders: 1000000 sectors make 62 cylinders of 255 * 63,
        // or 996030 sectors. With a factor of 4 the total stays in the disk's own sectors and only
        // the size grows: 4194304 * 2048 bytes are 8.59GB.
        const char* lba_line;
    } cases[] = {
        // the table's geometry for the disk line, the BIOS's for the LBA line
        {1000000, 16, 63, 1, 255, 63,
         "Cylinders: 992    Heads: 16  Sectors: 63 Total: 1000000   Size: 0.51GB",
         "Cylinders: 62     Heads: 255 Sectors: 63 Total: 996030    Size: 0.51GB"},
        // a table without heads takes the BIOS's
        {1000000, 0, 0, 1, 64, 32,
         "Cylinders: 488    Heads: 64  Sectors: 32 Total: 1000000   Size: 0.51GB",
         "Cylinders: 488    Heads: 64  Sectors: 32 Total: 999424    Size: 0.51GB"},
        // 2048-byte sectors count four times
        {4194304, 255, 63, 4, 255, 63,
         "Cylinders: 261    Heads: 255 Sectors: 63 Total: 4194304   Size: 8.59GB",
         "Cylinders: 261    Heads: 255 Sectors: 63 Total: 4192965   Size: 8.59GB"},
        // a BIOS with no sectors per track: no whole cylinders, no crash
        {1000000, 0, 0, 1, 16, 0,
         "Cylinders: 0      Heads: 16  Sectors: 0  Total: 1000000   Size: 0.51GB",
         "Cylinders: 0      Heads: 16  Sectors: 0  Total: 0         Size: 0.00GB"},
    };
    for (const auto& c : cases) {
        SetUp();
        destination = add_drive(1, c.sectors, c.bios_heads, c.bios_sectors, c.factor);
        // add_drive has just filled the table with the BIOS's values, so the table's own geometry
        // must be written after that call.
        drive_table[1].heads = c.table_heads;
        drive_table[1].sectors_per_track = c.table_sectors;
        answer(keys::enter);

        write_session_report(source, destination, "wipe");

        Lines lines = file_lines(tools_wipe);
        ASSERT_GE(lines.size(), 13u);
        EXPECT_EQ(lines[10], c.disk_line);
        EXPECT_EQ(lines[12], c.lba_line);
    }
}

// Case is ignored, "W" is enough for a wipe, and "copy" and "mirror" give the same report.
TEST_F(WipeReport, ModeWordChoosesTheKind)
{
    DriveRecord second = add_drive(1, 1000000, 16, 63);
    struct Case {
        const char* mode;
        const char* file;
        const char* title;
        // Which of the two drive sections the report must contain; the other must be missing.
        bool source, destination;
    } cases[] = {
        {"wipe", "C:\\TOOLS\\WIPE.RPT", "Drive Wipe Report", false, true},
        {"Wipe", "C:\\TOOLS\\WIPE.RPT", "Drive Wipe Report", false, true},
        {"W", "C:\\TOOLS\\WIPE.RPT", "Drive Wipe Report", false, true},
        {"verify", "C:\\TOOLS\\VERIFY.RPT", "Drive Verify Report", true, false},
        {"VERIFY", "C:\\TOOLS\\VERIFY.RPT", "Drive Verify Report", true, false},
        {"copy", "C:\\TOOLS\\MIRROR.RPT", "Drive Mirror Report", true, true},
        {"mirror", "C:\\TOOLS\\MIRROR.RPT", "Drive Mirror Report", true, true},
    };
    for (const auto& c : cases) {
        // The files are cleared each round, so the count of one below proves that this mode word
        // made its own file and no other.
        sim.files.clear();
        answer(keys::enter);

        write_session_report(source, second, c.mode);

        Lines lines = file_lines(c.file);
        ASSERT_FALSE(lines.empty()) << c.mode;
        EXPECT_EQ(sim.files.size(), 1u) << c.mode;
        EXPECT_EQ(lines[0], c.title) << c.mode;
        auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        EXPECT_EQ(has("The Source Drive 80h"), c.source) << c.mode;
        EXPECT_EQ(has("The Destination Drive 81h"), c.destination) << c.mode;
    }
}

TEST_F(WipeReport, UnknownModeWordAsksNothing)
{
    const char* modes[] = {"xyz", "", nullptr};
    for (const char* mode : modes) {
        SetUp();
        // A key is queued although no question is expected: if one were asked after all, it would
        // take the key, and the check on the input would fail.
        answer(keys::enter);

        write_session_report(source, destination, mode);

        EXPECT_TRUE(sim.files.empty());
        EXPECT_FALSE(sim.input.empty()) << "the question was asked";
        EXPECT_TRUE(sim.beeps.empty());
    }
}

TEST_F(WipeReport, MirrorSectionsAndTheAdvancedFinish)
{
    // Each side placed with its own geometry; the destination finishes
    // where the source did, shifted by the two starts, and keeps that.
    DriveRecord second = add_drive(1, 1000000, 16, 63);
    // The source starts at 0, so the shift is 100: a finish at 20000 on the source becomes 20100
    // on the destination.
    session.destination_start = 100;
    session.current_sector = 20000;
    answer(keys::enter);

    write_session_report(source, second, "copy");

    Lines lines = file_lines("C:\\TOOLS\\MIRROR.RPT");
    // Gives the line's index, or the number of lines when it is not there. The two assertions that
    // follow therefore also prove that both headings were found.
    auto at = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    auto source_at = at("The Source Drive 80h"), destination_at = at("The Destination Drive 81h");
    ASSERT_LT(source_at, destination_at);
    ASSERT_LT(destination_at, long(lines.size()));
    // The starting position stands 11 lines below the drive's heading. These four lines run from
    // there to the finishing position.
    Lines source_part(lines.begin() + source_at + 11, lines.begin() + source_at + 15);
    Lines destination_part(lines.begin() + destination_at + 11, lines.begin() + destination_at + 15);
    EXPECT_EQ(source_part, (Lines{"LBA: 0, Cyl:0, Hd:0, Sec:1", "", "Finishing Position:",
                                  "LBA: 20000, Cyl:1, Hd:62, Sec:30"}));
    // 20100 / 1008 gives cylinder 19 with 948 left over, which is head 15, sector 4. The
    // destination's finishing line has a blank before the comma after the head; the source's has
    // none.
    EXPECT_EQ(destination_part, (Lines{"LBA: 100, Cyl:0, Hd:1, Sec:38", "", "Finishing Position:",
                                       "LBA: 20100, Cyl:19, Hd:15 , Sec:4"}));
    EXPECT_EQ(lines[destination_at + 6], "Cylinders: 992    Heads: 16  Sectors: 63 Total: 1000000   Size: 0.51GB");
    // Writing the report changes the session itself, so code that reads current_sector afterwards
    // gets the destination's finish.
    EXPECT_EQ(session.current_sector, 20100u);
}

// ---- a report that cannot be written -----------------------------------

struct Unwritable {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and must be unique in the suite.
    const char* name;
    long disk_space;            // bytes the file may take; -1 unlimited
    bool directory_locked;      // creation fails
};
// GoogleTest finds this by argument lookup and prints the name for a failing case; it has to stay
// in the namespace of Unwritable.
void PrintTo(const Unwritable& u, std::ostream* os) { *os << u.name; }

// Runs each test once for every way of failing, with an old report in place and the question
// already answered.
class ReportWriteError : public WipeReport, public ::testing::WithParamInterface<Unwritable> {
protected:
    void SetUp() override
    {
        WipeReport::SetUp();
        sim.files[tools_wipe].data = {'o', 'l', 'd'};
        // The limits are set after WipeReport::SetUp(), which resets the simulated PC and would
        // wipe them out.
        sim.disk_space = GetParam().disk_space;
        if (GetParam().directory_locked) sim.unwritable_dirs.insert("C:\\TOOLS\\");
        answer(keys::enter);
    }
};

TEST_P(ReportWriteError, OperatorIsToldAndTheOldReportStays)
{
    // Leave the error box unanswered so that it is still on the screen.
    EXPECT_THROW(write_session_report(source, destination, "wipe"), SimStalled);

    std::string screen = sim_screen();
    EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Write Error. Do you want to continue?"), std::string::npos);
    // This holds even where the first 200 bytes fit: a report that breaks off must not replace the
    // old one.
    EXPECT_EQ(file_text(tools_wipe), "old");
    // Nothing half written may stay beside the old report.
    EXPECT_EQ(sim.files.size(), 1u);
}

TEST_P(ReportWriteError, EitherAnswerEndsIt)
{
    for (uint16_t key : {keys::enter, keys::esc}) {
        // Restores the failure and the old report for the second round, and queues the Enter that
        // answers the question.
        SetUp();
        // The second key is for the error box. Both must be used up, and no further dialog may
        // follow whichever key it was.
        answer(key);

        write_session_report(source, destination, "wipe");

        EXPECT_EQ(file_text(tools_wipe), "old");
        EXPECT_TRUE(sim.input.empty());
    }
}

// The three rows fail at different moments: after part of the text, at the first byte, and when
// the file is created.
INSTANTIATE_TEST_SUITE_P(Cases, ReportWriteError,
                         ::testing::Values(Unwritable{"FullAfterSomeLines", 200, false},
                                           Unwritable{"FullFromTheStart", 0, false},
                                           Unwritable{"DirectoryCannotBeWritten", -1, true}),
                         [](const auto& c) { return std::string(c.param.name); });

}
