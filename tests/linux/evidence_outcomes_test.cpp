// What the certificate, the record and the report say of each outcome on
// each kind of disk, from one session's facts: a category only for an
// erased disk, a hidden area said to be empty only where the disk was
// asked, the pass a stop came in and what it reached, the method's passes
// apart from the read-back. Every record made here is checked against the
// schema, and one without its kind is refused by it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "linux/disk_fixture.h"
#include "platform/linux/documents/certificate_pdf.h"
#include "platform/linux/documents/record_json.h"
#include "report/certificate.h"
#include "report/report_text.h"
#include "report/session_record.h"
#include "session/firmware_actions.h"
#include "session/method_table.h"
#include "support/pdf_reader.h"
#include "support/record_schema.h"

namespace {

// Picks what disk_of fills in: a SCSI disk known by its inquiry data, an NVMe disk that was asked
// for a hidden area, or an image file with no identity at all.
enum DiskKind { scsi, nvme, image };

// A finished pass ends at LBA 2047, which is why the completed rows below expect disk_sectors - 1.
constexpr uint64_t disk_sectors = 2048;

DiskFacts disk_of(DiskKind kind)
{
    DiskFacts d;
    d.bios_drive = 0x81;
    d.summary.total_sectors = disk_sectors;
    d.summary.sector_factor = 1;
    d.heads = 16;
    d.sectors_per_track = 63;
    // The hidden area starts cleared and only the NVMe branch sets it, so the SCSI disk and the
    // image must come out as "not_asked" and not as "none".
    d.hidden = HiddenArea{};
    if (kind == scsi) {
        d.identity = {IdentifiedBy::inquiry, "QEMU    QEMU HARDDISK   ", "QM00001", "2.5+"};
        d.location = "/dev/sdb";
    } else if (kind == nvme) {
        // The identity is marked as ATA here while the NVMe rows expect "nvme" in the record, so
        // the record's word cannot come from this field alone.
        d.identity = {IdentifiedBy::ata, "QEMU NVMe Ctrl", "SN-0042", "1.0"};
        d.location = "/dev/nvme0n1";
        // Asked and nothing found: this pair is what lets a document say that no sector is hidden.
        d.hidden.nvme = d.hidden.nvme_asked = true;
    } else {
        d.location = "/srv/disk.img";
        d.image_file = true;
    }
    return d;
}

// Takes the first entry of the table whose name contains the text, so a short name such as "DoD"
// depends on the order of the table. The result refers to the table's own entry, and facts_of
// keeps a pointer to it.
const Method& method_named(const char* name)
{
    for (const Method& m : method_table)
        if (std::string(m.name).find(name) != std::string::npos) return m;
    // A name that matches nothing ends the test here instead of letting a row run with some other
    // method.
    throw std::runtime_error(name);
}

// One row: the facts that go in, then what the documents must say of them. Rows are filled by
// position, so a new member has to be added at the same place in each row.
struct Outcome {
    const char* what;
    DiskKind disk;
    const char* method;
    bool read_back;
    MethodEnd end;
    // Counted from 1, with the read-back as the pass after the method's own: a stop in the
    // read-back of the three-pass DoD method is pass 4.
    int16_t ended_in_pass;
    uint64_t finish;                // where the passes stood
    // Each LBA is listed once here; facts_of repeats the list for the passes of an overwrite.
    std::vector<uint64_t> failed;   // written wrong, on every pass
    bool firmware;
    // What the documents say.
    const char* verdict;
    const char* category;           // nullptr: none reached
    const char* hidden_state;
    const char* identified_by;
    const char* detail_has;
    // The method's passes and the read-back are expected apart: DoD with /V has four passes in the
    // session's facts, but 3 here and 1 in read_back_planned.
    int method_planned, method_done, read_back_planned;
    int stopped_in_pass;            // 0: none
    int64_t last_lba;               // -1: null
    const char* report_has;
};

// The other test of this fixture takes outcomes[5], the row with sectors 100-102, by its index. A
// row put in before it would change what that test runs on.
const Outcome outcomes[] = {
    {"DoD on an image", image, "DoD", false, method_completed, 3, disk_sectors, {}, false, "ERASED", "Clear",
     "not_asked", "none", "an image file hides no sector", 3, 3, 0, 0, disk_sectors - 1, "Passes: 3\r\n"},
    {"DoD with /V on NVMe", nvme, "DoD", true, method_completed, 4, disk_sectors, {}, false, "ERASED", "Clear",
     "none", "nvme", "no sector is hidden", 3, 3, 1, 0, disk_sectors - 1, "Passes: 3, and the read-back (/V)\r\n"},
    {"DoD on SCSI", scsi, "DoD", false, method_completed, 3, disk_sectors, {}, false, "ERASED", "Clear", "not_asked",
     "inquiry", "the disk was not asked for a hidden area", 3, 3, 0, 0, disk_sectors - 1, "Result: Completed.\r\n"},
    {"Gutmann stopped in pass 1 on SCSI", scsi, "Gutmann", false, method_stopped, 1, 100, {}, false, "INCOMPLETE",
     nullptr, "not_asked", "inquiry", "Stopped by the operator in pass 1 of 35", 35, 0, 0, 1, 99,
     "Result: Stopped by the operator in pass 1 of 35.\r\n"},
    {"DoD stopped in the read-back on an image", image, "DoD", true, method_stopped, 4, 10, {}, false, "INCOMPLETE",
     nullptr, "not_asked", "none", "in the read-back (/V), after the method's 3 passes", 3, 3, 1, 4, 9,
     "Result: Stopped by the operator in the read-back (/V), after the method's 3 passes.\r\n"},
    {"DoD with 100-102 unwritten on NVMe", nvme, "DoD", false, method_completed, 3, disk_sectors, {100, 101, 102},
     false, "FAILED", nullptr, "none", "nvme", "3 sectors could not be written", 3, 3, 0, 0, disk_sectors - 1,
     "Result: Completed with errors.\r\n"},
    {"firmware erase read back on NVMe", nvme, "DoD", false, method_completed, 2, disk_sectors, {}, true, "ERASED",
     "Purge", "none", "nvme", "no sector is hidden", 1, 1, 1, 0, disk_sectors - 1,
     "Category: Purge (IEEE 2883-2022, NIST SP 800-88 Rev. 2)\r\n"},
    {"firmware erase with sectors unchanged on NVMe", nvme, "DoD", false, method_completed, 2, disk_sectors, {4, 9},
     true, "FAILED", nullptr, "none", "nvme", "2 sectors unreadable or unchanged", 1, 1, 1, 0, disk_sectors - 1,
     "Category: not reached (FAILED): The read-back after the disk's erase found 2 sectors"},
};

// Builds the facts a session would leave behind for one row. The overwrite's numbers are worked
// out first, and the firmware block then replaces those that differ.
SessionFacts facts_of(const Outcome& o)
{
    SessionFacts f;
    f.has_destination = true;
    f.destination = disk_of(o.disk);
    f.destination_finish = disk_sectors;
    f.finish = o.finish;
    f.method = &method_named(o.method);
    f.read_back = o.read_back;
    f.compare_passes = o.read_back ? 1 : 0;
    // For DoD with /V this is 3 + 1 = 4. written_passes also looks at the global session, so what
    // an earlier test leaves there could count.
    f.passes_planned = int16_t(written_passes(session, *f.method) + f.compare_passes);
    f.end = o.end;
    f.ended_in_pass = o.ended_in_pass;
    // The pass that was stopped is not counted as done: a stop in pass 4 leaves 3, a stop in pass
    // 1 leaves 0.
    f.passes_done = o.end == method_completed ? f.passes_planned : int16_t(o.ended_in_pass - 1);
    // Once pass 1 is over the whole disk has been covered, wherever a later pass stops. The stop
    // at 10 in pass 4 still covers 2048 sectors, while the stop at 100 in pass 1 covers 100.
    f.sectors_covered = o.end == method_completed || o.ended_in_pass > 1 ? disk_sectors : o.finish;
    // The lower bound of 1 keeps a stop in pass 1 from counting as nothing written: 100 sectors
    // times 1, not times 0.
    f.sectors_written = f.sectors_covered * uint64_t(std::max(1, int(f.passes_done)));
    f.elapsed = 60;
    f.started_at = f.ended_at = f.made_at = LocalTime{{2026, 12, 26, 9, 30, 0}, 60};
    f.written_at = DosDateTime{2026, 12, 26, 9, 31, 0};
    // The two passes are the disk's own erase and the read-back after it. No sector was written by
    // the program, so the count set above goes back to 0.
    if (o.firmware) {
        f.firmware.chosen = true;
        f.firmware.action = fw_nvme_sanitize_crypto;
        f.firmware.erase_done = true;
        // Failed sectors in the row decide the result of the check, and with it whether the
        // verdict is ERASED or FAILED.
        f.firmware.check = o.failed.empty() ? check_samples_changed : check_failed;
        f.passes_planned = 2;
        f.passes_done = 2;
        f.compare_passes = 0;
        f.sectors_written = 0;
    }
    FailureKind kind = o.firmware ? failure_verify : failure_write;
    // An overwrite reports a bad sector again on each of three passes, so 100-102 give nine
    // failures, yet the page must speak of 3 sectors. The firmware's read-back meets each sector
    // once.
    for (int pass = 0; pass < (o.firmware ? 1 : 3); ++pass)
        for (uint64_t s : o.failed) f.failures.push_back({s, false, kind, {}});
    f.failure_count = f.failures.size();
    return f;
}

// Flattens the page's sections into label and value. If a label occurs twice the later value wins,
// so this suits only labels that are unique on the page.
std::map<std::string, std::string> fields(const Certificate& c)
{
    std::map<std::string, std::string> out;
    for (const CertificateSection& s : c.sections)
        for (const CertificateLine& l : s.lines) out[l.label] = l.value;
    return out;
}

class EvidenceOutcomes : public testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(EvidenceOutcomes, ThePageTheRecordAndTheReportSayOnlyWhatWasDone)
{
    std::vector<std::string> records;
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.what);
        SessionFacts f = facts_of(o);
        // The firmware's report lines read the session's own facts.
        session.firmware = f.firmware;
        // The session is global and outlives a row, so these are set anew each time; otherwise a
        // firmware row would leak into the one after it.
        session.method_end = f.end;
        session.errors.error_count = f.failure_count;
        DocumentNames names{"0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b", "W.pdf", "W.RPT", "W.json", std::string(64, 'a')};
        Certificate page = session_certificate(f, names);
        SessionRecord r = session_record(f, names);
        // No PDF is made in this test, so the digest is put in by hand with the 64 characters of a
        // SHA-256 in hex.
        r.certificate_sha256 = std::string(64, 'b');
        std::string report = session_report_text(*report_kind_for("wipe"), f);

        EXPECT_EQ(page.verdict, o.verdict) << page.verdict_detail;
        EXPECT_NE(page.verdict_detail.find(o.detail_has), std::string::npos) << page.verdict_detail;
        auto line = fields(page);
        // Without a category the line must open with the reason's verdict, as in "not reached
        // (FAILED): ". The find below has to give 0, so the text must stand at the very start, and
        // a missing line fails as an empty string.
        std::string category = o.category ? o.category : std::string("not reached (") + o.verdict + "): ";
        EXPECT_EQ(line["Category"].find(category), 0u) << line["Category"];
        if (o.stopped_in_pass && !o.firmware) {
            std::string reached = "stopped in pass " + std::to_string(o.stopped_in_pass) + ", which went over LBA 0 to " +
                                  std::to_string(o.last_lba);
            EXPECT_NE(line["Coverage"].find(reached), std::string::npos) << line["Coverage"];
        }
        EXPECT_NE(report.find(o.report_has), std::string::npos) << report;
        // The page does carry a category for an overwrite; the text report has that line for a
        // firmware erase only.
        if (!o.firmware) {
            EXPECT_EQ(report.find("Category:"), std::string::npos) << "an overwrite's report has no category";
        }

        // The checks read the serialized text back, so they see what a reader of the file would
        // see.
        auto j = nlohmann::json::parse(record_json(r));
        EXPECT_EQ(j["kind"], o.firmware ? "firmware_erase" : "wipe");
        EXPECT_EQ(j["verdict"], o.verdict);
        if (o.category) {
            EXPECT_EQ(j["nist_sp_800_88"]["category"], o.category);
            EXPECT_TRUE(j["nist_sp_800_88"]["category_reason"].is_null());
        } else {
            EXPECT_TRUE(j["nist_sp_800_88"]["category"].is_null());
            EXPECT_EQ(j["nist_sp_800_88"]["category_reason"].get<std::string>().find(o.verdict), 0u);
        }
        EXPECT_EQ(j["hidden_area"]["state"], o.hidden_state);
        EXPECT_EQ(j["disk"]["identified_by"], o.identified_by);
        EXPECT_EQ(j["method"]["passes_planned"], o.method_planned);
        EXPECT_EQ(j["method"]["passes_done"], o.method_done);
        EXPECT_EQ(j["verification"]["passes_planned"], o.read_back_planned);
        // An empty json value is null, so a row with 0 expects null and not the number 0.
        EXPECT_EQ(j["coverage"]["stopped_in_pass"], o.stopped_in_pass ? nlohmann::json(o.stopped_in_pass) : nlohmann::json());
        EXPECT_EQ(j["coverage"]["last_lba"], o.last_lba);

        std::string path = dir.path + "/" + std::to_string(records.size()) + ".json";
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // the schema check opens it.
        std::ofstream(path) << j.dump(2);
        records.push_back(path);
    }
    // Clears what the last row, a firmware erase, left in the global session, so that later tests
    // start from defaults.
    session = WipeSession{};
    EXPECT_EQ(record_schema_errors(records), "");

    // The schema tells the kinds apart by `kind`: a record without it is no record.
    auto j = nlohmann::json::parse(std::ifstream(records.front()));
    // This record has just passed the schema, so the missing kind is the only thing it can be
    // refused for.
    j.erase("kind");
    std::string kindless = dir.path + "/kindless.json";
    std::ofstream(kindless) << j.dump(2);
    EXPECT_NE(record_schema_errors(kindless), "");
}

}

namespace {

// 200 failed sectors apart from one another: the page lists as many as it
// has room for, comma-separated, and says where every one of them is.
TEST_F(EvidenceOutcomes, ThePageFillsItsRoomWithFailedSectors)
{
    if (!on_path("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed: scripts/install-deps";
    Outcome o = outcomes[5];
    o.failed.clear();
    // The sectors run from 5 to 5 + 199 * 7 = 1398, inside the disk's 2048. With gaps of 7 no two
    // are neighbours that could be joined into a range.
    for (uint64_t s = 0; s < 200; ++s) o.failed.push_back(5 + s * 7);
    SessionFacts f = facts_of(o);
    DocumentNames names{"0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b", "W.pdf", "W.RPT", "W.json", std::string(64, 'a')};
    std::string pdf = certificate_pdf(session_certificate(f, names));
    ASSERT_FALSE(pdf.empty());
    std::string path = dir.path + "/W.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    // The list has to be cut to fit; running over to a second page would be a failure.
    EXPECT_EQ(pdf_pages(path), 1);
    std::string text = pdf_text(path);
    EXPECT_NE(text.find("5, 12, 19"), std::string::npos) << text;
    // The words for the sectors left out mark where the list was cut, and the page must also name
    // the record that holds them.
    size_t more = text.find(" more");
    ASSERT_NE(more, std::string::npos) << text;
    EXPECT_NE(text.find("W.json"), std::string::npos) << "where all of them are\n" << text;
    if (HasFailure()) std::cerr << text;
}

}
