// Whole sessions over the simulated PC: dialogs, passes, report, main screen.
#include <gtest/gtest.h>

#include "programs/velqor/run_session.h"
#include "programs/velqor/velqor_program.h"
#include "support/program_state.h"

namespace {

const std::string report_path = "C:\\VELQOR\\WIPE.RPT";

struct Session : ::testing::Test {
    void SetUp() override
    {
        reset_program_state();
        sim.mouse_installed = false;
    }

    int run()
    {
        sim_key(keys::esc);     // leaves the main screen at the end
        const char* argv[] = {sim.program_path.c_str()};
        return program_main(1, argv);
    }

    // Runs the program until it waits for input the test did not give; the
    // screen stays as it was then.
    void run_until_waiting()
    {
        sim.idle_limit = 10;
        const char* argv[] = {sim.program_path.c_str()};
        EXPECT_THROW(program_main(1, argv), SimStalled);
    }

    // Keys for the next dialog, after a pause so that the dialog's opening
    // (which throws away one waiting key) finds nothing.
    static void then(std::initializer_list<uint16_t> codes, long pause = 1)
    {
        sim_idle(pause);
        sim_keys(codes);
    }

    static size_t writes_to(uint8_t drive)
    {
        size_t n = 0;
        for (const auto& q : sim.log)
            if ((hi(q.in.ax) == 0x43 || hi(q.in.ax) == 0x03) && lo(q.in.dx) == drive) ++n;
        return n;
    }

    static std::string report() { return std::string(sim.files[report_path].data.begin(), sim.files[report_path].data.end()); }
};

// DoD on the second disk, to the end, report saved.
void dod_session_keys()
{
    Session::then({keys::down});                   // the second disk row
    sim_key(keys::enter);
    Session::then({keys::alt('u'), keys::enter});  // method dialog: DoD
    Session::then({keys::enter});                  // "Borre": OK
    Session::then({keys::enter}, 5000);            // "Terminado OK."
    Session::then({keys::enter});                  // save the report
}

TEST_F(Session, DodOnTheSecondDisk)
{
    sim_add_disk(1000);
    sim_add_disk(2000);
    dod_session_keys();
    run_until_waiting();
    EXPECT_EQ(writes_to(0x80), 0u);
    EXPECT_EQ(writes_to(0x81), 3u * 32);
    EXPECT_EQ(list_selection, 1) << "the wiped disk stays highlighted";
    EXPECT_EQ(sim_attr(7, 8), 0x74);
    EXPECT_EQ(sim_attr(7, 7), 0x7F);
    std::string r = report();
    EXPECT_NE(r.find("The Destination Drive 81h\r\n"), std::string::npos);
    EXPECT_NE(r.find("LBA: 2000, Cyl:0, Hd:31 , Sec:48\r\n"), std::string::npos);
    EXPECT_NE(r.find("No error found.\r\n"), std::string::npos);
}

TEST_F(Session, ConfirmationNamesTheChosenDisk)
{
    sim_add_disk(1000);
    sim_add_disk(1000);
    then({keys::down});
    sim_key(keys::enter);
    then({keys::alt('u'), keys::enter});
    run_until_waiting();
    EXPECT_NE(sim_screen().find("Borrar Disco 81h. Todos los datos de este disco se borrarán."), std::string::npos);
    EXPECT_NE(sim_screen().find("Está seguro?"), std::string::npos);
    EXPECT_EQ(writes_to(0x81), 0u);
}

struct CancelCase {
    const char* name;
    std::vector<std::vector<uint16_t>> dialogs;   // keys for each dialog in turn
};

class Cancelled : public Session, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(Cancelled, WritesNothing)
{
    sim_add_disk(1000);
    sim_key(keys::enter);
    for (const auto& keys_of_dialog : GetParam().dialogs) {
        sim_idle(1);
        for (uint16_t k : keys_of_dialog) sim_key(k);
    }
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(writes_to(0x80), 0u);
    EXPECT_TRUE(sim.files.find(report_path) == sim.files.end());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Cancelled,
    ::testing::Values(CancelCase{"method", {{keys::esc}}},
                      CancelCase{"confirmation", {{keys::alt('u'), keys::enter}, {keys::esc}}},
                      // Cancelar in the custom options goes back to the method dialog
                      CancelCase{"options_then_method", {{keys::enter}, {keys::esc}, {keys::esc}}}),
    [](const ::testing::TestParamInfo<CancelCase>& p) { return std::string(p.param.name); });

TEST_F(Session, StoppedMethodStillOffersTheReport)
{
    sim_add_disk(100000);
    sim_key(keys::enter);
    then({keys::alt('u'), keys::enter});
    then({keys::enter});
    then({keys::esc}, 10);          // during the first pass
    then({keys::enter});            // "Parar Ya?..": OK
    then({keys::enter});            // "Finalizado."
    then({keys::enter});            // save the report
    ASSERT_EQ(run(), 0);
    std::string r = report();
    EXPECT_NE(r.find("Finishing Position:\r\n"), std::string::npos);
    EXPECT_EQ(r.find("LBA: 100000,"), std::string::npos) << "the stop is where the pass was";
    EXPECT_LT(writes_to(0x80), 100000u / 64);
}

TEST_F(Session, TwoSessionsEachCoverTheirDiskAndListTheirOwnFailures)
{
    sim_add_disk(1000).bad_write[10] = 0xCC;
    sim_add_disk(3000).bad_write[2500] = 0xCC;
    // custom method, default options: one pass of ones
    auto custom_session = [](std::initializer_list<uint16_t> select) {
        sim_idle(1);
        sim_keys(select);
        sim_key(keys::enter);
        then({keys::enter});            // method dialog: custom
        then({keys::enter});            // options: OK
        then({keys::enter});            // "Borre": OK
        then({keys::enter}, 5000);      // "Terminado OK."
        then({keys::enter});            // save the report
    };
    custom_session({});
    custom_session({keys::down});
    ASSERT_EQ(run(), 0);
    const uint8_t* last = sim_sector(1, 2999);
    EXPECT_EQ(last[511], 0xFF) << "the second disk is covered to its end";
    EXPECT_EQ(sim_sector(1, 1000)[0], 0xFF);
    std::string r = report();
    EXPECT_NE(r.find("1 errors found:"), std::string::npos);
    EXPECT_NE(r.find("2500 "), std::string::npos);
    EXPECT_EQ(r.find("10         "), std::string::npos);
    EXPECT_NE(r.find("LBA: 3000,"), std::string::npos);
}


// Past the report's 2,048 listed failures every failed sector is still
// kept: the report lists the first 2,048 as it always has, the record holds
// them all as ranges, and the page counts them all and says where they are.
TEST_F(Session, EveryFailedSectorIsKeptPastTheList)
{
    SimDisk& d = sim_add_disk(4000);
    for (uint64_t s = 1000; s < 4000; ++s) d.bad_write[s] = 0xCC;
    sim_key(keys::enter);
    then({keys::enter});                // method dialog: custom, one pass of ones
    then({keys::enter});                // options: OK
    then({keys::enter});                // "Borre": OK
    then({keys::enter}, 20000);         // "Terminado con errores."
    then({keys::enter});                // save the report
    ASSERT_EQ(run(), 0);
    std::string r = report();
    EXPECT_NE(r.find("3000 errors found:\r\nOnly the first 2048 are listed.\r\n"), std::string::npos) << r;
    const SessionRecord& rec = sim.last_record;
    ASSERT_EQ(rec.write_failures.size(), 1u);
    EXPECT_EQ(rec.write_failures[0].first, 1000u);
    EXPECT_EQ(rec.write_failures[0].last, 3999u);
    EXPECT_EQ(rec.failed_sectors, 3000u);
    EXPECT_EQ(rec.failures_listed, 2048u);
    EXPECT_EQ(rec.verdict_detail.find("At least"), std::string::npos) << rec.verdict_detail;
    bool counted = false;
    for (const CertificateSection& section : sim.last_certificate.sections)
        for (const CertificateLine& line : section.lines)
            if (line.label == "Distinct sectors")
                counted = line.value == "3000, in 1 range by LBA; every one in " + rec.certificate_file.substr(
                                                0, rec.certificate_file.size() - 4) + ".json";
    EXPECT_TRUE(counted);
}

}
