// What the report says about how the session went: the method and how it
// ended, the true count of failures past the list's end, and the geometry
// of disks too large for 16-bit cylinder counts.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the closing part of the written report, and the geometry lines of very large disks, by
// reading the file back from the simulated disk. Each test sets the session's method, outcome,
// errors or disk size, calls written() to answer the question and produce WIPE.RPT, and compares
// lines by position or by their opening words. The session, the drive table and the simulated PC
// are globals, so a test with several cases calls SetUp() again at the start of each round.
class ReportEnding : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        disk = add_drive(0, 78165360, 255, 63);
    }

    Lines written()
    {
        // The key is queued first because write_session_report waits for it; with no answer queued
        // the dialog would stall.
        answer(keys::enter);
        write_session_report(disk, disk, "wipe");
        return file_lines(tools_wipe);
    }

    // The lines from the elapsed time to the count of failures.
    static Lines ending(const Lines& lines)
    {
        auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Time Elapsed: "); });
        // A missing elapsed line or a report cut short gives an empty list, so the comparison
        // fails instead of reading past the end.
        if (at == lines.end() || lines.end() - at < 7) return {};
        return Lines(at, at + 7);
    }

    DriveRecord disk{};
};

// A pointer to the flag that selects the method, so that a row of the table can name its method
// and session.*c.method can set it.
int16_t WipeSession::*const custom = &WipeSession::method_custom;

TEST_F(ReportEnding, MethodAndHowItEnded)
{
    struct Case {
        int16_t WipeSession::*method;
        int16_t custom_passes;
        MethodEnd end;
        int16_t pass;
        uint64_t errors;
        std::string method_line;
        const char* passes_line;
        const char* result_line;
    };
    // Passes count from 1, and the total includes verifications, so 3 + 3 gives "pass 6 of 6".
    // Errors change the result only of a completed wipe: 4 errors give "Completed with errors.",
    // while the stopped row with 3 errors still reads as stopped.
    const Case cases[] = {
        {custom, 2, method_completed, 0, 0, "Method: Puedes personalizar", "Passes: 2", "Result: Completed."},
        {&WipeSession::method_dod, 1, method_completed, 0, 0, "Method: Padrón US 5220.22-M (3 Pasadas)"_cp.str(),
         "Passes: 3", "Result: Completed."},
        {&WipeSession::method_vsitr, 1, method_completed, 0, 4, "Method: Padrón Alemán VSITR (7 Pasadas)"_cp.str(),
         "Passes: 7", "Result: Completed with errors."},
        {&WipeSession::method_schneier, 1, method_stopped, 1, 0, "Method: Algoritmo  Bruce Schneier (7 Pasadas)",
         "Passes: 7", "Result: Stopped by the operator in pass 1 of 7."},
        {&WipeSession::method_gutmann, 1, method_stopped, 17, 3, "Method: Algoritmo  Peter Guttman (35 Pasadas)",
         "Passes: 35", "Result: Stopped by the operator in pass 17 of 35."},
        {&WipeSession::method_rcmp, 1, method_stopped, 6, 0,
         "Method: Método RCMP DSX (3 Pasadas + 3 Verificaciones)"_cp.str(), "Passes: 6",
         "Result: Stopped by the operator in pass 6 of 6."},
        {custom, 0, method_no_pass, 0, 0, "Method: Puedes personalizar", "Passes: 0", "Result: No pass was run."},
    };
    for (const Case& c : cases) {
        SetUp();
        // A fresh session has the custom method selected, so it is cleared before the row's own
        // flag is set; otherwise two methods would be on at once. The custom rows simply set it
        // again.
        session.method_custom = 0;
        session.*c.method = 1;
        session.custom_passes = c.custom_passes;
        session.method_end = c.end;
        session.ended_in_pass = c.pass;
        session.errors.error_count = c.errors;
        session.clock.start_time = report_clock - 100;
        session.clock.progress_time = report_clock;
        Lines lines = written();
        SCOPED_TRACE(c.result_line);
        // The elapsed line must also stand at its fixed place, index 20. The size test keeps a
        // short report from being indexed out of range.
        ASSERT_EQ(lines.size() > 21 ? lines[20] : "", "Time Elapsed: 0:01:40");
        Lines expected = {"Time Elapsed: 0:01:40", "", c.method_line, c.passes_line, c.result_line, "",
                          c.errors ? std::to_string(c.errors) + " errors found:" : "No error found."};
        EXPECT_EQ(ending(lines), expected);
    }
}

// A report of another kind has no method of its own to tell.
TEST_F(ReportEnding, OnlyTheWipeReportNamesTheMethod)
{
    answer(keys::enter);
    write_session_report(disk, disk, "verify");
    Lines lines = file_lines("C:\\TOOLS\\VERIFY.RPT");
    ASSERT_FALSE(lines.empty());
    // Only the method line is ruled out here; the line about errors still closes the report, as
    // the next check shows.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Method: "); }), 0);
    EXPECT_EQ(lines.back(), "No error found.");
}

TEST_F(ReportEnding, TrueCountAndOnlyTheListedEntries)
{
    struct Case {
        uint64_t count;
        bool note;                  // "Only the first 2048 are listed."
    };
    // The counts stand on both sides of the list's capacity of 2048: a full list needs no note,
    // one failure more does.
    for (Case c : {Case{1, false}, Case{2047, false}, Case{2048, false}, Case{2049, true}, Case{90000, true}}) {
        SCOPED_TRACE(c.count);
        SetUp();
        session.errors.error_count = c.count;
        // The whole list is filled whatever the count, so a row printed past the count would show
        // up. Entry i holds sector 10 * i, negated as a failure of the wiped disk.
        for (int i = 0; i < max_errors; ++i) session.errors.error_sectors[i] = -int64_t(10 * i);
        Lines lines = written();
        auto count_line = std::find(lines.begin(), lines.end(), std::to_string(c.count) + " errors found:");
        ASSERT_NE(count_line, lines.end());
        // Two heading lines follow the count, or three with the note; the rows begin right after
        // them.
        Lines head(count_line + 1, count_line + (c.note ? 4 : 3));
        Lines expected = {"LBA        cylinder  head  sector", std::string(48, '-')};
        if (c.note) expected.insert(expected.begin(), "Only the first 2048 are listed.");
        EXPECT_EQ(head, expected);
        int64_t rows = lines.end() - (count_line + (c.note ? 4 : 3));
        EXPECT_EQ(rows, int64_t(std::min<uint64_t>(c.count, max_errors)));
        // The last row proves which entries were printed: 2048 rows end with sector 20470. The
        // space after the number keeps a longer number from matching.
        EXPECT_TRUE(lines.back().starts_with(std::to_string(10 * (rows - 1)) + " ")) << lines.back();
    }
}

// Past 65,535 cylinders the counts are whole, and the LBA total is made of them.
TEST_F(ReportEnding, CylindersOfLargeDisks)
{
    struct Case {
        uint64_t sectors;
        const char* disk_line;
        const char* lba_line;
    };
    // The LBA total is whole cylinders times 255 * 63 = 16065 sectors: 2097152000 / 16065 gives
    // 130541, and 130541 * 16065 = 2097141165. add_drive cuts the same count to 16 bits, 65005, so
    // the report must work it out from the sector total.
    for (const Case& c : {
             // 1,000 GiB
             Case{2097152000, "Cylinders: 130541 Heads: 255 Sectors: 63 Total: 2097152000 Size: 1073.74GB",
                  "Cylinders: 130541 Heads: 255 Sectors: 63 Total: 2097141165 Size: 1073.74GB"},
             // 2^40 sectors, 512 TiB
             Case{uint64_t(1) << 40, "Cylinders: 68441433 Heads: 255 Sectors: 63 Total: 1099511627776 Size: 562949.95GB",
                  "Cylinders: 68441433 Heads: 255 Sectors: 63 Total: 1099511621145 Size: 562949.95GB"},
             // the last disk whose count fits 16 bits reads as it always did
             Case{65535ull * 16065, "Cylinders: 65535  Heads: 255 Sectors: 63 Total: 1052819775 Size: 539.04GB",
                  "Cylinders: 65535  Heads: 255 Sectors: 63 Total: 1052819775 Size: 539.04GB"},
         }) {
        SetUp();
        // This takes the place of the drive SetUp made: entry 0 of the drive table and the record
        // now carry the row's size, still as drive 80h.
        disk = add_drive(0, c.sectors, 255, 63);
        Lines lines = written();
        ASSERT_GE(lines.size(), 13u);
        EXPECT_EQ(lines[10], c.disk_line);
        EXPECT_EQ(lines[12], c.lba_line);
    }
}

}
