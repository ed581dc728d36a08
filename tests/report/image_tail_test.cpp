// A wipe of an image whose last bytes make no whole sector: the passes
// cannot reach them, so the certificate, the record and the report say
// how many, and the wipe is never ERASED.
#include <string>

#include "drive/identify.h"
#include "platform/documents.h"
#include "report/certificate.h"
#include "report/evidence.h"
#include "report/report_text.h"
#include "report/session_documents.h"
#include "report/session_record.h"
#include "report_fixture.h"

namespace {

// Takes one finished wipe of a 2048-sector image disk and varies only the number of bytes left
// after its last whole sector. SetUp fixes the session and the disk; each case then sets the tail
// on the simulated disk, gathers the facts anew and hands them to the verdict, the certificate,
// the record and the report text. The four results are checked against the same tail, so they
// cannot disagree about it.
constexpr uint64_t disk_sectors = 2048;

class ImageTail : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        session.method_custom = 0;
        session.method_dod = 1;
        session.destination_finish = disk_sectors;
        session.current_sector = disk_sectors;
        session.clock.start_time = report_clock - 60;
        session.clock.progress_time = report_clock;
        session.method_end = method_completed;
        disk = add_drive(0, disk_sectors, 16, 63);
        sim.image_disks.insert(0x80);
    }
    SessionFacts facts() const { return gather_session_facts(disk, disk, facts_destination); }
    DriveRecord disk{};
};

TEST_F(ImageTail, AWipeThatLeftBytesIsIncompleteAndSaysHowMany)
{
    struct Case {
        uint64_t tail;
        const char* verdict;
    } cases[] = {{0, "ERASED"}, {100, "INCOMPLETE"}, {1, "INCOMPLETE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        // The tail must be on the simulated disk before facts() runs, because the four documents
        // below are built from the gathered facts.
        sim_disk_for(0x80)->tail_bytes = c.tail;
        SessionFacts f = facts();
        VerdictText v = session_verdict(f);
        EXPECT_EQ(v.word, c.verdict);
        DocumentNames names{"id-1", "C.pdf", "C.RPT", "C.json", "hash"};
        Certificate cert = session_certificate(f, names);
        SessionRecord record = session_record(f, names);
        EXPECT_EQ(record.tail_bytes, c.tail);
        std::string text = session_report_text(*report_kind_for("wipe"), f);
        // The label is looked for in all sections, so the test does not depend on where the
        // certificate puts it.
        bool said = false;
        for (const auto& s : cert.sections)
            for (const auto& l : s.lines) said = said || l.label == "Past the last sector";
        EXPECT_EQ(said, c.tail != 0);
        if (c.tail == 0) {
            EXPECT_EQ(v.detail.find("bytes"), std::string::npos) << v.detail;
            EXPECT_EQ(text.find("less than a sector"), std::string::npos);
            continue;
        }
        // The verdict has a singular form: a tail of 1 reads "The last 1 byte of the image", a
        // tail of 100 "The last 100 bytes".
        std::string count = std::to_string(c.tail) + (c.tail == 1 ? " byte" : " bytes");
        EXPECT_NE(v.detail.find("The last " + count + " of the image"), std::string::npos) << v.detail;
        // After the report's own lines, its last.
        std::string line = "Drive 80h: the last " + std::to_string(c.tail) +
                           " bytes of the image are less than a sector; not reached.\r\n";
        // Without this guard a shorter text would make the unsigned subtraction below wrap, and
        // substr would throw instead of failing the check.
        ASSERT_GE(text.size(), line.size());
        EXPECT_EQ(text.substr(text.size() - line.size()), line);
    }
}

}
