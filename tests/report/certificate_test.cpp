// The three files a saved wipe brings: their one name, the certificate's
// verdict and what it rests on, the record beside it, and what happens when
// they cannot be written.
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "platform/documents.h"
#include "report/certificate.h"
#include "report/evidence.h"
#include "report/session_documents.h"
#include "report_fixture.h"

namespace {

// Stem shared by the three files: save time, BIOS disk number and serial. 09:05:02 is neither the
// start nor the end time that SetUp gives the session.
constexpr const char* tools_stem = "C:\\TOOLS\\WIPE-20240307-090502-81h-WD-WMAMC1234567";
// 78165360 sectors of 512 bytes are 40020664320 bytes, the 40.02 GB of the certificate. The byte
// totals expected below are worked out from this number, so changing it means working them out
// again.
constexpr uint64_t disk_sectors = 78165360;

// A finished three-pass DoD wipe of disk 81h without failures. Each test changes the few facts it
// is about, then either builds a certificate directly or saves through write_session_report and
// looks at what the simulator kept.
class SessionDocumentsTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // Takes drive 0, so the disk under test is drive 1: BIOS number 81h in the simulator's
        // tables and index 1 in hidden_areas and aspi_inquiry.
        add_drive(0, 1000, 16, 63);
        disk = add_drive(1, disk_sectors, 255, 63);
        // Offsets and lengths count 16-bit identify words, so 20 words hold a model of up to 40
        // characters.
        set_ata_text(disk, 27, 20, "WDC WD400BB-00JHC0");
        set_ata_text(disk, 10, 10, "WD-WMAMC1234567");
        set_ata_text(disk, 23, 4, "05.01C05");
        session.method_custom = 0;
        session.method_dod = 1;
        session.destination_finish = disk_sectors;
        // Equal to destination_finish, so the last pass counts as having reached the end. A
        // stopped session has a lower value here.
        session.current_sector = disk_sectors;
        // 3661 seconds are 1:01:01, the same span as between the two local times below. Change
        // them together, or the duration and the time stamps disagree.
        session.clock.start_time = report_clock - 3661;
        session.clock.progress_time = report_clock;
        session.started_at = LocalTime{{2024, 3, 7, 8, 3, 50}, 60};
        session.ended_at = LocalTime{{2024, 3, 7, 9, 4, 51}, 60};
        session.method_end = method_completed;
        sim.disk_locations[0x81] = "/srv/images/disk1.img";
        sim.host_name = "bench-07";
        sim.host_identity = HostIdentity{"ACME", "Bench 7", "SN-42"};
        // The first two values are the sectors the disk shows and the sectors it really has.
        // Equal, they read as "none (asked the disk)"; a left-out initialiser reads as not asked.
        hidden_areas[1] = HiddenArea{disk_sectors, disk_sectors, 0, 0, 0};
    }
    // The table is global and outlives the fixture, so slot 1 is emptied for the tests that
    // follow.
    void TearDown() override { hidden_areas[1] = HiddenArea{}; }

    // The one disk is passed for both drive parameters, as in the calls of write_session_report;
    // the facts are those of the destination.
    SessionFacts facts() const { return gather_session_facts(disk, disk, facts_destination); }

    // Builds a certificate from the session as it stands, with no save and so no key to answer.
    // The short made-up names can show up in its text, as C.json does in the failed sector lists.
    Certificate certificate() const
    {
        return session_certificate(facts(), DocumentNames{"id-1", "C.pdf", "C.RPT", "C.json", "hash"});
    }

    // Label -> value of every line of a certificate.
    static std::map<std::string, std::string> fields(const Certificate& c)
    {
        // Flattens all sections, so a label used in two of them keeps only the later value. Lists
        // of items are left out; tests on those index the sections themselves.
        std::map<std::string, std::string> out;
        for (const auto& s : c.sections)
            for (const auto& l : s.lines) out[l.label] = l.value;
        return out;
    }

    // Adds failures to those already in the session, in the order given. Calls accumulate, so a
    // test that needs a fresh list must set error_count to 0 first.
    void fail(std::initializer_list<std::pair<int64_t, FailureKind>> failures)
    {
        for (auto [lba, kind] : failures) {
            int i = int(session.errors.error_count++);
            // The session's list holds addresses negated: a failure at LBA 100 is stored as -100,
            // with its kind at the same index.
            session.errors.error_sectors[i] = -lba;
            session.errors.error_kinds[i] = kind;
        }
    }

    DriveRecord disk{};
};

TEST_F(SessionDocumentsTest, ASavedWipeLeavesThreeFilesUnderOneName)
{
    // Queues the key that accepts the save question. It has to be there before the call, which
    // otherwise stalls waiting for input.
    answer(keys::enter);
    write_session_report(disk, disk, "wipe");

    std::string pdf = std::string(tools_stem) + ".pdf", rpt = std::string(tools_stem) + ".RPT",
                json = std::string(tools_stem) + ".json";
    // Must hold before begin() is dereferenced on the next line.
    ASSERT_EQ(sim.certificates.size(), 1u);
    EXPECT_EQ(sim.certificates.begin()->first, pdf);
    ASSERT_EQ(sim.records.size(), 1u);
    EXPECT_EQ(sim.records.begin()->first, json);
    EXPECT_EQ(sim.reports[rpt], file_text(tools_wipe)) << "the session's report, byte for byte";
    // Without this, a missing copy and a missing original would compare equal as two empty
    // strings, since indexing sim.reports creates an empty entry.
    ASSERT_FALSE(file_text(tools_wipe).empty());

    const Certificate& c = sim.last_certificate;
    const SessionRecord& r = sim.last_record;
    EXPECT_EQ(c.verdict, "ERASED");
    EXPECT_EQ(c.verdict_tone, tone_good);
    // The expected map below takes the id from the certificate itself, so an empty one would go
    // unnoticed there.
    EXPECT_FALSE(c.id.empty());
    EXPECT_EQ(r.id, c.id);
    // The hash is that of the saved copy, which ties the record to that very file.
    EXPECT_EQ(r.report_sha256, sha256_hex(sim.reports[rpt]));
    EXPECT_EQ(r.report_file, "WIPE-20240307-090502-81h-WD-WMAMC1234567.RPT");
    EXPECT_EQ(r.certificate_file, "WIPE-20240307-090502-81h-WD-WMAMC1234567.pdf");

    // The whole map is compared, so a line added, dropped or renamed fails too. Bytes written are
    // 3 passes x 78165360 x 512 = 120061992960, and over 3661 seconds that gives 32.8 MB/s.
    std::map<std::string, std::string> expected = {
        {"Certificate id", c.id},
        {"Report", r.report_file},
        {"SHA-256 of the report", r.report_sha256},
        {"Record", "WIPE-20240307-090502-81h-WD-WMAMC1234567.json"},
        {"Started", "2024-03-07T08:03:50+01:00"},
        {"Ended", "2024-03-07T09:04:51+01:00"},
        {"Duration", "1:01:01 (the passes, questions left out)"},
        {"Host", "bench-07"},
        {"Host machine", "ACME Bench 7, serial SN-42"},
        {"Program", "velqor 3.0 (Linux port 1.0)"},
        {"Organisation", "______________________________________"},
        {"Location", "______________________________________"},
        {"Operator", "______________________________________"},
        {"Customer", "______________________________________"},
        {"BIOS disk", "81h"},
        {"Model", "WDC WD400BB-00JHC0"},
        {"Serial number", "WD-WMAMC1234567"},
        {"Firmware", "05.01C05"},
        {"Capacity", "78165360 sectors of 512 bytes (40.02 GB)"},
        {"Device or image", "/srv/images/disk1.img"},
        {"Category", "Clear (NIST SP 800-88 Rev. 2)"},
        {"Technique", "Overwrite: 55h, AAh, random"},
        {"Method", "US DoD 5220.22-M, 3 passes"},
        {"Passes", "3 of 3 done"},
        {"Switches", "none"},
        {"Verification", "none"},
        {"Coverage", "78165360 of 78165360 sectors written, LBA 0 to 78165359"},
        {"Bytes written", "120061992960 over all passes, 32.8 MB/s"},
        {"Hidden area", "none (asked the disk)"},
        {"Result", "Completed without errors"},
    };
    EXPECT_EQ(fields(c), expected);
    EXPECT_EQ(c.signers, (std::vector<std::string>{"Operator", "Witness"}));

    EXPECT_EQ(r.serial, "WD-WMAMC1234567");
    EXPECT_EQ(r.sectors, disk_sectors);
    // The size of the disk, 40020664320 bytes, not the total of the three passes that the
    // certificate's "Bytes written" line gives.
    EXPECT_EQ(r.bytes, disk_sectors * 512);
    EXPECT_EQ(r.standard, "US DoD 5220.22-M, 3 passes");
    EXPECT_EQ(r.passes_done, 3);
    EXPECT_EQ(r.elapsed_seconds, 3661);
    EXPECT_EQ(r.nist_category, "Clear");
    EXPECT_EQ(r.host_serial, "SN-42");
    EXPECT_EQ(r.verdict, "ERASED");
}

// Declining the save leaves no documents, and neither does an accepted save of a report that is
// not a wipe's.
TEST_F(SessionDocumentsTest, NoneUnlessAWipeReportIsSaved)
{
    answer(keys::esc);
    write_session_report(disk, disk, "wipe");
    answer(keys::enter);
    write_session_report(disk, disk, "verify");
    EXPECT_TRUE(sim.certificates.empty());
    EXPECT_TRUE(sim.records.empty());
}

TEST_F(SessionDocumentsTest, ASecondSessionTakesTheNextNumber)
{
    // Same clock and same serial both times, so the second save meets names already taken. The
    // number goes on all its files, and the ids differ although the times do not.
    for (int i = 0; i < 2; ++i) {
        answer(keys::enter);
        write_session_report(disk, disk, "wipe");
    }
    ASSERT_EQ(sim.records.size(), 2u);
    EXPECT_TRUE(sim.records.count(std::string(tools_stem) + "-2.json"));
    EXPECT_EQ(sim.last_record.report_file, "WIPE-20240307-090502-81h-WD-WMAMC1234567-2.RPT");
    EXPECT_NE(sim.records[std::string(tools_stem) + ".json"].id, sim.last_record.id);
}

// The order of precedence shows in the cases: a failure makes a stopped session FAILED, and hidden
// sectors make a completed one INCOMPLETE. Three failures on sectors 100, 101 and 100 count as 2
// sectors.
TEST_F(SessionDocumentsTest, OneVerdictAndWordsThatNameNoOther)
{
    struct Case {
        const char* what;
        MethodEnd end;
        int16_t pass;
        std::vector<std::pair<int64_t, FailureKind>> failures;
        uint64_t hidden;
        const char* verdict;
        const char* detail;     // a piece of it
    } cases[] = {
        {"completed", method_completed, 0, {}, 0, "ERASED", "Every pass (3 of 3) ran over all 78165360 sectors"},
        {"failed writes", method_completed, 0, {{100, failure_write}, {101, failure_write}, {100, failure_write}}, 0,
         "FAILED", "2 sectors could not be written or verified (2 on writing, 0 on verifying; 3 failures"},
        {"stopped", method_stopped, 2, {}, 0, "INCOMPLETE", "Stopped by the operator in pass 2 of 3."},
        {"stopped after a failure", method_stopped, 2, {{7, failure_verify}}, 0, "FAILED", "1 sector could not"},
        {"no pass", method_no_pass, 0, {}, 0, "INCOMPLETE", "No pass was run."},
        {"hidden sectors", method_completed, 0, {}, 2048, "INCOMPLETE",
         "2048 sectors hidden (HPA) not reached by the passes."},
    };
    const char* words[] = {"ERASED", "INCOMPLETE", "FAILED"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session.method_end = c.end;
        session.ended_in_pass = c.pass;
        // Drops the failures of the case before; new ones are written from index 0 again.
        session.errors.error_count = 0;
        fail({});
        for (auto f : c.failures) fail({f});
        // The real size exceeds the shown one by c.hidden, so 2048 gives the hidden sector case
        // and 0 a disk that hides nothing.
        hidden_areas[1] = HiddenArea{disk_sectors, disk_sectors + c.hidden, 0, 0, 0};
        Certificate cert = certificate();
        EXPECT_EQ(cert.verdict, c.verdict);
        EXPECT_NE(cert.verdict_detail.find(c.detail), std::string::npos) << cert.verdict_detail;
        // Upper case throughout, so that a plain "erased" or "failed" in the explanation is caught
        // as well.
        std::string upper;
        // toupper is undefined for negative values, which a plain char can have for bytes beyond
        // ASCII.
        for (char ch : cert.verdict_detail) upper += char(std::toupper(static_cast<unsigned char>(ch)));
        for (const char* w : words) {
            if (std::string(w) == c.verdict) continue;
            // A reader who searches the explanation for a verdict word must not find one that
            // contradicts the verdict.
            EXPECT_EQ(upper.find(w), std::string::npos) << w << ": " << upper;
        }
    }
}

// A firmware erase: its category and action, and a verdict from the disk's
// erase and the read-back after it.
TEST_F(SessionDocumentsTest, AFirmwareEraseHasItsOwnVerdictAndCategory)
{
    // The category is granted only with ERASED; the other verdicts give "not reached" and the
    // reason. A read-back that was stopped leaves the erase done but unproven, hence INCOMPLETE
    // and not FAILED.
    struct Case {
        const char* what;
        bool erase_done, erase_failed;
        PurgeCheck check;
        const char* verdict;
        const char* passes;
        const char* category;
    } cases[] = {
        {"erased and read back", true, false, check_one_pattern, "ERASED", "1 of 1 done; the read-back after the erase done",
         "Purge (IEEE 2883-2022, NIST SP 800-88 Rev. 2)"},
        {"the disk's erase failed", false, true, check_not_run, "FAILED",
         "0 of 1 done; the read-back after the erase not done",
         "not reached (FAILED): The disk's firmware reported its erase as failed."},
        {"the read-back found old sectors", true, false, check_failed, "FAILED",
         "1 of 1 done; the read-back after the erase done",
         "not reached (FAILED): The read-back after the disk's erase found neither one pattern nor changed sample sectors."},
        {"the read-back stopped", true, false, check_stopped, "INCOMPLETE",
         "1 of 1 done; the read-back after the erase not done",
         "not reached (INCOMPLETE): The read-back after the disk's erase did not end."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from empty facts, so no flag of the case before can decide the verdict.
        session.firmware = FirmwareFacts{};
        session.firmware.chosen = true;
        session.firmware.action = fw_nvme_format_user_data;
        session.firmware.erase_done = c.erase_done;
        session.firmware.erase_failed = c.erase_failed;
        session.firmware.check = c.check;
        Certificate cert = certificate();
        EXPECT_EQ(cert.verdict, c.verdict) << cert.verdict_detail;
        // A copy that is not const, because operator[] is not available on a const map. A missing
        // label reads as an empty string and fails the comparison.
        auto f = fields(cert);
        EXPECT_EQ(f["Category"], c.category);
        EXPECT_EQ(f["Action"], "NVMe Format, user data erase");
        EXPECT_EQ(f["Passes"], c.passes);
        EXPECT_EQ(f["Bytes written"], "none: the disk's firmware erased it");
    }
    // The session is shared state; left chosen, a firmware erase would still stand in it after
    // this test.
    session.firmware = FirmwareFacts{};
}

TEST_F(SessionDocumentsTest, FailedSectorsDistinctAsRangesByKind)
{
    // Three bad sectors that fail on every pass, and one that a verification found.
    for (int pass = 0; pass < 3; ++pass) fail({{100, failure_write}, {101, failure_write}, {102, failure_write}});
    // Given out of order on purpose: 5000 before 4999, and 7 after the hundreds. The ranges must
    // still come out sorted by LBA.
    fail({{5000, failure_verify}, {4999, failure_verify}, {7, failure_write}});
    SessionFacts f = facts();
    // Written: 7, 100, 101, 102; verified: 4999, 5000. That is 6 sectors from 9 + 3 = 12 failures,
    // as repeats over the passes count once.
    EXPECT_EQ(distinct_failed_sectors(f), 6u);
    Certificate c = certificate();
    EXPECT_EQ(c.verdict, "FAILED");
    EXPECT_NE(c.verdict_detail.find("6 sectors could not be written or verified (4 on writing, 2 on verifying; "
                                    "12 failures over all passes)"),
              std::string::npos)
        << c.verdict_detail;
    // The list sections come last, at indexes 5 and 6, and are read by index below.
    ASSERT_EQ(c.sections.size(), 7u);
    EXPECT_EQ(c.sections[5].heading, "Sectors that could not be written");
    EXPECT_EQ(c.sections[5].items, (std::vector<std::string>{"7", "100\u2013102"}));
    EXPECT_EQ(c.sections[5].lines[0].value, "4, in 2 ranges by LBA; every one in C.json");
    EXPECT_EQ(c.sections[6].heading, "Sectors that failed verification");
    EXPECT_EQ(c.sections[6].items, (std::vector<std::string>{"4999\u20135000"}));
    // Only the 4 distinct sectors that failed on writing are taken off: 78165360 - 4 = 78165356.
    // The two that failed verification had been written.
    EXPECT_EQ(fields(c)["Coverage"], "78165356 of 78165360 sectors written, LBA 0 to 78165359");
    // Ten failed writes wrote nothing.
    EXPECT_TRUE(fields(c)["Bytes written"].starts_with("120061987840 over")) << fields(c)["Bytes written"];

    answer(keys::enter);
    write_session_report(disk, disk, "wipe");
    const SessionRecord& r = sim.last_record;
    // The record carries the same ranges as numbers; index 1 is the run from 100 to 102, after the
    // lone sector 7.
    ASSERT_EQ(r.write_failures.size(), 2u);
    EXPECT_EQ(r.write_failures[1].first, 100u);
    EXPECT_EQ(r.write_failures[1].last, 102u);
    ASSERT_EQ(r.verify_failures.size(), 1u);
    EXPECT_EQ(r.failed_sectors, 6u);
    EXPECT_EQ(r.failures_counted, 12u);
}

TEST_F(SessionDocumentsTest, VerificationCoverageAndTheHiddenAreaAlwaysSaid)
{
    // Each case picks its method through a member pointer. The byte totals: stopped at 1000 in
    // pass 1 gives 1000 x 512 = 512000; in pass 2 the full first pass is added, 40020664320 +
    // 512000 = 40021176320. Coverage is then complete, as pass 1 reached every sector.
    struct Case {
        const char* what;
        int16_t WipeSession::*method;
        bool read_back;
        MethodEnd end;
        int16_t pass;
        uint64_t stopped_at;
        bool image;
        HiddenArea hidden;
        const char* verification;
        const char* coverage;
        const char* bytes;
        const char* hidden_text;
    } cases[] = {
        {"dod with /V", &WipeSession::method_dod, true, method_completed, 0, 0, false,
         {disk_sectors, disk_sectors, 0, 0, 0}, "read back and compared (/V): 0 sectors differed",
         "78165360 of 78165360", "120061992960 over", "none (asked the disk)"},
        {"rcmp", &WipeSession::method_rcmp, false, method_completed, 0, 0, true, {}, "the method's own verification passes",
         "78165360 of 78165360", "120061992960 over", "not asked (image file)"},
        {"gutmann stopped in pass 1", &WipeSession::method_gutmann, false, method_stopped, 1, 1000, false, {}, "none",
         "1000 of 78165360", "512000 over", "not asked (the disk answers no such question)"},
        {"dod stopped in pass 2", &WipeSession::method_dod, false, method_stopped, 2, 1000, false,
         {disk_sectors, disk_sectors + 976, 0, 0, 0}, "none", "78165360 of 78165360", "40021176320 over",
         "976 sectors hidden (HPA): not erased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp chose DoD. It must be off before the case's own method goes on, or two methods
        // would be chosen at once.
        session.method_dod = 0;
        session.*c.method = 1;
        session.read_back_mode = c.read_back;
        session.method_end = c.end;
        session.ended_in_pass = c.pass;
        // Where the pass in progress stands: the stopping point for a stopped wipe, the end of the
        // disk for a completed one.
        session.current_sector = c.end == method_stopped ? c.stopped_at : disk_sectors;
        // Whether the disk is an image decides which reason is given for a hidden area that was
        // not asked about.
        sim.image_disks.clear();
        if (c.image) sim.image_disks.insert(0x81);
        hidden_areas[1] = c.hidden;
        auto f = fields(certificate());
        EXPECT_EQ(f["Verification"], c.verification);
        EXPECT_TRUE(f["Coverage"].starts_with(c.coverage)) << f["Coverage"];
        EXPECT_TRUE(f["Bytes written"].starts_with(c.bytes)) << f["Bytes written"];
        EXPECT_EQ(f["Hidden area"], c.hidden_text);
        session.*c.method = 0;
    }
}

// Fields without a setting print as a ruled line to fill in by hand, but stay empty strings in the
// record.
TEST_F(SessionDocumentsTest, AuditFieldsFromTheConfiguration)
{
    sim.config = {{"organisation", "Acme Recycling"}, {"operator", "J. Smith"}};
    session.read_back_mode = 1;
    session.single_sector_mode = 1;
    auto f = fields(certificate());
    EXPECT_EQ(f["Organisation"], "Acme Recycling");
    EXPECT_EQ(f["Operator"], "J. Smith");
    EXPECT_EQ(f["Location"], "______________________________________");
    // The switches come from the two modes set above, in this order. The read-back is told apart
    // from the method's passes, so they stay 3 of 3.
    EXPECT_EQ(f["Switches"], "/V /1");
    EXPECT_EQ(f["Method"], "US DoD 5220.22-M, 3 passes");
    EXPECT_EQ(f["Passes"], "3 of 3 done; the read-back (/V) done");
    answer(keys::enter);
    write_session_report(disk, disk, "wipe");
    EXPECT_EQ(sim.last_record.organisation, "Acme Recycling");
    EXPECT_EQ(sim.last_record.customer, "");
    EXPECT_EQ(sim.last_record.switches, (std::vector<std::string>{"/V", "/1"}));
}

// A SCSI disk: the inquiry's identity with the serial whole, in the report,
// the file name, the certificate and the record.
TEST_F(SessionDocumentsTest, AScsiDiskCarriesItsWholeSerial)
{
    // With no ATA identify data left, the identity has to come from the inquiry.
    for (int w = 0; w < 256; ++w) disk.identify[w] = 0;
    // 8 header bytes, 8 of vendor and 16 of product, 4 of revision and 12 of serial: 48 in all.
    // The copy below takes inquiry_slot_size bytes, so the string must not be shorter than that.
    std::string slot = std::string(8, '\0') + "QEMU    QEMU HARDDISK   " + "2.5+" + "QM00001ABCDE";
    std::memcpy(aspi_inquiry[1], slot.data(), inquiry_slot_size);
    // The inquiry has room for only the first 12 characters of the serial. The full 20 come from
    // here and must win everywhere.
    sim.disk_unit_serials[0x81] = "QM00001ABCDEFGHIJKLM";
    answer(keys::enter);
    write_session_report(disk, disk, "wipe");
    // Cleared right after the save and before any ASSERT, which could leave the test early with
    // the global slot still filled.
    std::memset(aspi_inquiry[1], 0, inquiry_slot_size);

    std::vector<std::string> lines = file_lines(tools_wipe);
    ASSERT_GT(lines.size(), 7u);
    // The report keeps the padding of the inquiry fields, while the certificate below drops it at
    // the end and keeps the gap inside.
    EXPECT_EQ(lines[5], "Model Number     : QEMU    QEMU HARDDISK   ");
    EXPECT_EQ(lines[6], "Serial Number    : QM00001ABCDEFGHIJKLM");
    EXPECT_EQ(lines[7], "Firmware Revision: 2.5+");
    EXPECT_TRUE(sim.records.count("C:\\TOOLS\\WIPE-20240307-090502-81h-QM00001ABCDEFGHIJKLM.json"));
    EXPECT_EQ(sim.last_record.serial, "QM00001ABCDEFGHIJKLM");
    EXPECT_EQ(sim.last_record.identified_by, "inquiry");
    EXPECT_EQ(fields(sim.last_certificate)["Serial number"], "QM00001ABCDEFGHIJKLM");
    EXPECT_EQ(fields(sim.last_certificate)["Model"], "QEMU    QEMU HARDDISK");
}

// Only letters, digits, dot, underscore and hyphen of the serial survive. Path separators go, so
// "../../etc/passwd" becomes "....etcpasswd" and cannot leave the directory. A serial with nothing
// left takes its hyphen with it, and a long one is cut at 32 characters.
TEST(SessionFileStem, TimeDiskAndASafeSerial)
{
    LocalTime t{{2026, 12, 24, 18, 35, 2}, 60};
    struct Case {
        const char* serial;
        const char* stem;
    } cases[] = {
        {"  VQ0000000001  ", "WIPE-20261224-183502-81h-VQ0000000001"},
        {"", "WIPE-20261224-183502-81h"},
        {"   ", "WIPE-20261224-183502-81h"},
        {"../../etc/passwd", "WIPE-20261224-183502-81h-....etcpasswd"},
        {"A B\\C:D*\x01\xE9_x.y-z", "WIPE-20261224-183502-81h-ABCD_x.y-z"},
        {"0123456789012345678901234567890123456789", "WIPE-20261224-183502-81h-01234567890123456789012345678901"},
    };
    for (const Case& c : cases) EXPECT_EQ(session_file_stem(t, 0x81, c.serial), c.stem) << c.serial;
}

TEST(SessionFileStem, IsoTimeWithTheZone)
{
    EXPECT_EQ(iso_time({{2026, 12, 24, 18, 35, 2}, 60}), "2026-12-24T18:35:02+01:00");
    // The zone is in minutes: -210 is 3 hours 30 behind. The sign applies to the whole offset, so
    // hours and minutes are both written without one.
    EXPECT_EQ(iso_time({{2026, 1, 2, 3, 4, 5}, -210}), "2026-01-02T03:04:05-03:30");
    EXPECT_EQ(iso_time({{2026, 1, 2, 3, 4, 5}, 0}), "2026-01-02T03:04:05+00:00");
}

// All or nothing for the saved documents: when they fail, the named copy of the report goes too.
// The session's own report in tools_wipe stays.
TEST_F(SessionDocumentsTest, ThoseThatCannotBeWrittenAreToldAndNoneIsLeft)
{
    // Only the save question gets a key, so the call stalls at the error box and its text can be
    // read from the screen.
    sim.documents_fail = true;
    answer(keys::enter);
    // The error box stays up, unanswered.
    EXPECT_THROW(write_session_report(disk, disk, "wipe"), SimStalled);
    std::string screen = sim_screen();
    EXPECT_NE(screen.find("Error Message"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Write Error. Do you want to continue?"), std::string::npos);
    EXPECT_NE(file_text(tools_wipe).find("Drive Wipe Report"), std::string::npos);
    EXPECT_TRUE(sim.certificates.empty());
    EXPECT_TRUE(sim.records.empty());
    EXPECT_TRUE(sim.reports.empty());
}

}

namespace {

// Long values are cut at a word, and a path keeps its file name.
TEST_F(SessionDocumentsTest, LongValuesAreCutAtAWordAndAPathKeepsItsName)
{
    // 12 x 20 + 11 = 251 bytes, too long for a certificate line.
    std::string customer;
    for (int i = 0; i < 12; ++i) customer += "Northwest Recycling ";
    customer += "Cooperative";
    sim.config = {{"customer", customer}};
    // 117 bytes of directory and 23 of slash and file name make 140, over the limit of 100 checked
    // below.
    std::string directory = "/srv/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/" + std::string(30, 'c');
    sim.disk_locations[0x81] = directory + "/customer-disk-0042.img";
    auto f = fields(certificate());
    const std::string& cut = f["Customer"];
    size_t ellipsis = cut.find("\u2026 (and ");
    // The position is used as a length and an index below, so it must have been found.
    ASSERT_NE(ellipsis, std::string::npos) << cut;
    EXPECT_TRUE(customer.compare(0, ellipsis, cut, 0, ellipsis) == 0) << cut;
    EXPECT_EQ(customer[ellipsis], ' ') << "cut where a word ends: " << cut;
    // The cut says how much is gone, counted from the ellipsis: a cut after 99 bytes would read
    // "152 more bytes".
    EXPECT_NE(cut.find(std::to_string(customer.size() - ellipsis) + " more bytes)"), std::string::npos) << cut;
    const std::string& path = f["Device or image"];
    // The ellipsis stands for whole directories between two slashes, so the start of the path and
    // the full file name stay readable.
    EXPECT_TRUE(path.ends_with("/\u2026/customer-disk-0042.img")) << path;
    EXPECT_EQ(path.rfind("/srv/", 0), 0u) << path;
    // size() counts bytes, and the ellipsis takes three of them in UTF-8.
    EXPECT_LE(path.size(), 100u) << path;
    sim.config.clear();
}

}
