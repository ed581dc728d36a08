// Whole sessions over the simulated PC, as their reports tell how they
// ended: the method, a stop, failures, and a session that did no pass.
#include <gtest/gtest.h>

#include <functional>

#include "platform/cp437.h"
#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"

namespace {

const std::string report_path = "C:\\VELQOR\\WIPE.RPT";

struct SessionEnding : ::testing::Test {
    void SetUp() override
    {
        reset_program_state();
        sim.mouse_installed = false;
    }

    // Keys for the next dialog, after a pause so that the dialog's opening
    // (which throws away one waiting key) finds nothing.
    static void then(std::initializer_list<uint16_t> codes, long pause = 1)
    {
        sim_idle(pause);
        sim_keys(codes);
    }

    static std::vector<std::string> report_lines()
    {
        const auto& data = sim.files[report_path].data;
        std::string text(data.begin(), data.end());
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }
};

// Custom method, default options (one pass of ones) or no pass at all;
// the closing message and the report's question answered.
void custom_session(bool no_pass = false)
{
    sim_idle(1);
    sim_key(keys::enter);
    SessionEnding::then({keys::enter});            // method dialog: custom
    if (no_pass)
        SessionEnding::then({keys::alt('d'), keys::letter('0'), keys::enter});   // passes: 0, OK
    else
        SessionEnding::then({keys::enter});        // options: OK
    SessionEnding::then({keys::enter});            // "Borre": OK
    SessionEnding::then({keys::enter}, 5000);      // the closing message
    SessionEnding::then({keys::enter});            // save the report
}

void dod_session(std::function<void()> during = [] { SessionEnding::then({keys::enter}, 5000); })
{
    sim_idle(1);
    sim_key(keys::enter);
    SessionEnding::then({keys::alt('u'), keys::enter});
    SessionEnding::then({keys::enter});            // "Borre": OK
    during();
    SessionEnding::then({keys::enter});            // save the report
}

TEST_F(SessionEnding, ReportTellsTheMethodAndHowItEnded)
{
    struct Case {
        const char* name;
        std::function<void()> sessions;
        bool bad_sector;
        const char* elapsed;
        std::string method, passes, result;
        // Sessions told as having run every pass: from then on leaving no
        // longer names the disk as partly overwritten.
        std::vector<uint8_t> complete;
    };
    const std::string dod_name = "Method: Padrón US 5220.22-M (3 Pasadas)"_cp.str();
    const Case cases[] = {
        // no pass, the first session of the run: the time taken is none,
        // not the calendar time since 1970 negated
        {"no pass first", [] { custom_session(true); }, false, "0:00:00",
         "Method: Puedes personalizar", "Passes: 0", "Result: No pass was run.", {}},
        // no pass after a session that ended six seconds before this one began
        {"no pass after another",
         [] {
             custom_session();
             sim_clock_step(6);
             custom_session(true);
         },
         false, "0:00:00", "Method: Puedes personalizar", "Passes: 0", "Result: No pass was run.", {0x80}},
        {"dod completed", [] { dod_session(); }, false, nullptr, dod_name, "Passes: 3", "Result: Completed.", {0x80}},
        {"dod with a failure", [] { dod_session(); }, true, nullptr, dod_name, "Passes: 3",
         "Result: Completed with errors.", {0x80}},
        {"dod stopped",
         [] {
             dod_session([] {
                 then({keys::esc}, 10);          // during the first pass
                 then({keys::enter});            // "Parar Ya?..": OK
                 then({keys::enter});            // "Finalizado."
             });
         },
         false, nullptr, dod_name, "Passes: 3", "Result: Stopped by the operator in pass 1 of 3.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SimDisk& d = sim_add_disk(100000);
        d.keep_data = false;
        if (c.bad_sector) d.bad_write[500] = 0xCC;
        c.sessions();
        sim_idle(1);
        sim_key(keys::esc);         // leaves the main screen at the end
        const char* argv[] = {sim.program_path.c_str()};
        ASSERT_EQ(program_main(1, argv), 0);

        auto lines = report_lines();
        auto elapsed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Time Elapsed: "); });
        ASSERT_TRUE(lines.end() - elapsed >= 5);
        if (c.elapsed) {
            EXPECT_EQ(*elapsed, std::string("Time Elapsed: ") + c.elapsed);
        }
        EXPECT_EQ(elapsed[1], "");
        EXPECT_EQ(elapsed[2], c.method);
        EXPECT_EQ(elapsed[3], c.passes);
        EXPECT_EQ(elapsed[4], c.result);
        EXPECT_EQ(lines.back(), c.bad_sector ? "500        0         7     60     - Write error" : "No error found.");
        EXPECT_EQ(sim.sessions_complete, c.complete);
    }
}

// The calendar clock set back or on mid-pass: the report and the
// certificate keep the time the passes took, and date the session by the
// calendar clock as it stands at the end.
TEST_F(SessionEnding, TheCalendarClockSetMidPassLeavesTheTimeTaken)
{
    struct Case {
        int64_t set;
        const char *date_line, *certificate_date;
    };
    // The calendar starts at 2001-09-09 01:46:40 UTC.
    for (Case c : {Case{-3600, "Date: 09/09/01  Time: 00:47:30", "2001-09-09T00:47:30+00:00"},
                   Case{7200, "Date: 09/09/01  Time: 03:47:30", "2001-09-09T03:47:30+00:00"}}) {
        SCOPED_TRACE(c.set);
        SetUp();
        sim_add_disk(100000).keep_data = false;
        dod_session([&c] {
            sim_idle(10);               // during the first pass
            sim_clock_step(20);
            sim_calendar_set(c.set);
            sim_idle(10);
            sim_clock_step(30);
            then({keys::enter}, 5000);  // the closing message
        });
        sim_idle(1);
        sim_key(keys::esc);
        const char* argv[] = {sim.program_path.c_str()};
        ASSERT_EQ(program_main(1, argv), 0);

        auto lines = report_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Time Elapsed: 0:00:50"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.date_line), lines.end());
        std::map<std::string, std::string> fields;
        for (const auto& s : sim.last_certificate.sections)
            for (const auto& l : s.lines) fields[l.label] = l.value;
        EXPECT_EQ(fields["Duration"], "0:00:50 (the passes, questions left out)");
        EXPECT_EQ(fields["Ended"], c.certificate_date);
    }
}

}
