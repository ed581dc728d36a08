// The certificate a saved wipe report brings: when there is one, its name,
// what it says of the session, and what happens when it cannot be written.
#include <map>
#include <string>

#include "drive/hidden_area.h"
#include "report/certificate.h"
#include "report_fixture.h"
#include "session/session_facts.h"

namespace {

constexpr const char* tools_certificate = "C:\\TOOLS\\WIPE-20240307-090502-81h-WD-WMAMC1234567.pdf";

class SessionCertificate : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        add_drive(0, 1000, 16, 63);
        disk = add_drive(1, 78165360, 255, 63);
        set_ata_text(disk, 27, 20, "WDC WD400BB-00JHC0");
        set_ata_text(disk, 10, 10, "WD-WMAMC1234567");
        set_ata_text(disk, 23, 4, "05.01C05");
        session.method_custom = 0;
        session.method_dod = 1;
        session.current_sector = 78165359;
        session.clock.start_time = report_clock - 3661;
        session.clock.progress_time = report_clock;
        session.method_end = method_completed;
        sim.disk_locations[0x81] = "/srv/images/disk1.img";
        sim.host_name = "bench-07";
    }

    // Label -> value of every line of the last certificate.
    static std::map<std::string, std::string> fields()
    {
        std::map<std::string, std::string> out;
        for (const auto& s : sim.last_certificate.sections)
            for (const auto& l : s.lines) out[l.label] = l.value;
        return out;
    }

    DriveRecord disk{};
};

TEST_F(SessionCertificate, ASavedWipeReportBringsOneBesideIt)
{
    answer(keys::enter);
    write_session_report(disk, disk, "wipe");

    ASSERT_EQ(sim.certificates.size(), 1u);
    EXPECT_EQ(sim.certificates.begin()->first, tools_certificate);
    EXPECT_FALSE(file_text(tools_wipe).empty());
    auto f = fields();
    std::map<std::string, std::string> expected = {
        {"Date and time", "2024-03-07T09:05:02+00:00"},
        {"Host", "bench-07"},
        {"Program", "velqor 3.0 (Linux port 1.0)"},
        {"BIOS disk", "81h"},
        {"Model", "WDC WD400BB-00JHC0"},
        {"Serial number", "WD-WMAMC1234567"},
        {"Firmware", "05.01C05"},
        {"Sectors", "78165360"},
        {"Sector size", "512 bytes"},
        {"Size", "40.02 GB"},
        {"Device or image", "/srv/images/disk1.img"},
        {"Method", "Padrón US 5220.22-M (3 Pasadas)"},
        {"Passes", "3"},
        {"Starting position", "LBA 0"},
        {"Finishing position", "LBA 78165359"},
        {"Time elapsed", "1:01:01"},
        {"Result", "Completed without errors"},
    };
    EXPECT_EQ(f, expected);
    EXPECT_EQ(sim.last_certificate.signers, (std::vector<std::string>{"Operator", "Witness"}));
}

TEST_F(SessionCertificate, NoneUnlessAWipeReportIsSaved)
{
    answer(keys::esc);
    write_session_report(disk, disk, "wipe");
    answer(keys::enter);
    write_session_report(disk, disk, "verify");
    EXPECT_TRUE(sim.certificates.empty());
}

TEST_F(SessionCertificate, TheResultAndTheFailedSectors)
{
    struct Case {
        const char* what;
        MethodEnd end;
        int16_t pass;
        uint64_t failed;
        const char* result;
    } cases[] = {
        {"completed", method_completed, 0, 0, "Completed without errors"},
        {"completed with failures", method_completed, 0, 3, "Completed, with 3 failed sectors"},
        {"one failure", method_completed, 0, 1, "Completed, with 1 failed sector"},
        {"stopped", method_stopped, 2, 0, "Stopped by the operator in pass 2 of 3"},
        {"stopped after failures", method_stopped, 3, 2, "Stopped by the operator in pass 3 of 3, with 2 failed sectors"},
        {"nothing run", method_no_pass, 0, 0, "No pass was run"},
        {"more than the list holds", method_completed, 0, 5000, "Completed, with 5000 failed sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.method_end = c.end;
        session.ended_in_pass = c.pass;
        session.errors.error_count = c.failed;
        for (int i = 0; i < listed_errors(session.errors); ++i) session.errors.error_sectors[i] = -(1000 + i);
        Certificate cert = session_certificate(gather_session_facts(disk, disk, facts_destination));
        const CertificateSection& result = cert.sections.back();
        EXPECT_EQ(result.lines.front().value, c.result);
        EXPECT_EQ(result.items_total, c.failed);
        ASSERT_EQ(result.items.size(), size_t(listed_errors(session.errors)));
        if (c.failed) {
            EXPECT_EQ(result.items.front(), "1000");
        }
    }
}

TEST_F(SessionCertificate, SwitchesAndTheHiddenArea)
{
    session.single_sector_mode = 1;
    hidden_areas[1] = HiddenArea{78165360, 78165360 + 2048, 0, 0, 0};
    Certificate cert = session_certificate(gather_session_facts(disk, disk, facts_destination));
    hidden_areas[1] = HiddenArea{};
    sim.last_certificate = cert;
    auto f = fields();
    EXPECT_EQ(f["Switches"], "/1");
    EXPECT_EQ(f["Hidden area"], "2048 sectors (HPA), not overwritten");

    session.read_back_mode = 1;
    sim.last_certificate = session_certificate(gather_session_facts(disk, disk, facts_destination));
    EXPECT_EQ(fields()["Switches"], "/V /1");
}

TEST(CertificateName, TimeDiskAndASafeSerial)
{
    LocalTime t{{2026, 12, 24, 18, 35, 2}, 60};
    struct Case {
        const char* serial;
        const char* name;
    } cases[] = {
        {"  VQ0000000001  ", "WIPE-20261224-183502-81h-VQ0000000001.pdf"},
        {"", "WIPE-20261224-183502-81h.pdf"},
        {"   ", "WIPE-20261224-183502-81h.pdf"},
        {"../../etc/passwd", "WIPE-20261224-183502-81h-....etcpasswd.pdf"},
        {"A B\\C:D*\x01\xE9_x.y-z", "WIPE-20261224-183502-81h-ABCD_x.y-z.pdf"},
        {"0123456789012345678901234567890123456789", "WIPE-20261224-183502-81h-01234567890123456789012345678901.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(certificate_file_name(t, 0x81, c.serial), c.name) << c.serial;
}

TEST(CertificateName, IsoTimeWithTheZone)
{
    EXPECT_EQ(iso_time({{2026, 12, 24, 18, 35, 2}, 60}), "2026-12-24T18:35:02+01:00");
    EXPECT_EQ(iso_time({{2026, 1, 2, 3, 4, 5}, -210}), "2026-01-02T03:04:05-03:30");
    EXPECT_EQ(iso_time({{2026, 1, 2, 3, 4, 5}, 0}), "2026-01-02T03:04:05+00:00");
}

TEST_F(SessionCertificate, OneThatCannotBeWrittenIsToldAndTheReportStays)
{
    sim.certificate_fails = true;
    answer(keys::enter);
    // The error box stays up, unanswered.
    EXPECT_THROW(write_session_report(disk, disk, "wipe"), SimStalled);
    std::string screen = sim_screen();
    EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Write Error. Do you want to continue?"), std::string::npos);
    EXPECT_NE(file_text(tools_wipe).find("Drive Wipe Report"), std::string::npos);
    EXPECT_TRUE(sim.certificates.empty());
}

}
