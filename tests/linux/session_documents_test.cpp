// A session's three files as the Linux machine writes them: a one-page PDF
// with its text, its font and its id, the report byte for byte, the record
// as JSON; a name no file has; none of them when any cannot be written.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "linux/disk_fixture.h"
#include "platform/documents.h"
#include "support/pdf_reader.h"
#include "support/programs.h"

namespace {

// Writes sets of session documents into a scratch directory and reads them back with outside
// tools: poppler for the PDF, a JSON parser for the record, a plain byte comparison for the
// report. Tests start from sample() and change only what they are about, so its texts and numbers
// are tied to the expectations further down. A set stands or falls as a whole: the tests of
// refused writes also list the directory, to see that no part of the set stayed behind.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Directory order is unspecified, so the names are sorted by byte value: capitals come before
// small letters (RPT, json, pdf), and '-' before '.', which puts WIPE-1-2.pdf ahead of
// WIPE-1.json. Every entry is listed, so a forgotten temporary file makes a comparison fail.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

SessionDocuments sample(const std::string& stem)
{
    SessionDocuments d;
    d.stem = stem;
    Certificate& c = d.certificate;
    c.title = "Certificate of Data Destruction";
    c.verdict = "FAILED";
    c.verdict_tone = tone_bad;
    c.verdict_detail = "3 sectors could not be written or verified.";
    c.id = "0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
    // The last section lists two items but gives a total of 5, from which the page has to say "and
    // 3 more".
    c.sections = {
        {"Certificate", {{"Certificate id", c.id, true}, {"SHA-256 of the report", std::string(64, 'a'), true}}, {}, 0},
        {"Disk", {{"BIOS disk", "81h"}, {"Model", "Ünïcödé Disk ░▒▓"}, {"Sectors", "4096"}}, {}, 0},
        {"Sectors that could not be written", {}, {"100\u2013102", "5000"}, 5},
    };
    c.signers = {"Operator", "Witness"};
    c.footer = "velqor 3.0 (Linux port 1.0)";
    // The bytes A0 82 are not valid UTF-8, and the lines end in CR LF; any conversion of text or
    // line ends on the way to the file would show in the comparison.
    d.report = "Drive Wipe Report\r\n\r\n\xA0\x82 bytes as written\r\n";
    d.record.id = c.id;
    d.record.serial = "QM00001ABCDEFGHIJKLM";
    // Both ends of a range belong to it, so a single sector is written as 5000 to 5000.
    d.record.write_failures = {{100, 102}, {5000, 5000}};
    // A negative speed means that none is known; the record is expected to hold null for it, not
    // -1.
    d.record.average_mb_per_s = -1;
    return d;
}

class SessionDocumentFiles : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so a machine without these tools
    // reports a skip and not a failure.
    void SetUp() override
    {
        if (!on_path("pdfinfo") || !on_path("pdftotext") || !on_path("pdffonts"))
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdffonts) is not installed: scripts/install-deps";
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // directory.
    ScratchDir dir;
};

TEST_F(SessionDocumentFiles, ThreeFilesUnderOneName)
{
    SessionDocuments d = sample(dir / "WIPE-1");
    ASSERT_TRUE(write_session_documents(d));
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"WIPE-1.RPT", "WIPE-1.json", "WIPE-1.pdf"}));

    std::string pdf = dir / "WIPE-1.pdf";
    EXPECT_EQ(pdf_pages(pdf), 1);
    std::string text = pdf_text(pdf);
    for (const char* s : {"Certificate of Data Destruction", "FAILED", "3 sectors could not be written",
                          "0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b", "81h", "Ünïcödé Disk ░▒▓", "100\u2013102",
                          "and 3 more", "Operator", "Witness", "Signature", "velqor 3.0 (Linux port 1.0)"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The hash stays on one line.
    EXPECT_NE(text.find(std::string(64, 'a')), std::string::npos) << text;
    EXPECT_LT(text.find("FAILED"), text.find("Certificate id")) << "the verdict is at the top\n" << text;

    std::string info;
    ASSERT_EQ(run_program({"pdfinfo", pdf}, &info), 0);
    EXPECT_NE(info.find("0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b"), std::string::npos) << "the id in the metadata\n"
                                                                                     << info;
    std::string fonts;
    ASSERT_EQ(run_program({"pdffonts", pdf}, &fonts), 0);
    std::stringstream lines(fonts);
    int dejavu = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("DejaVu") == std::string::npos) continue;
        ++dejavu;
        // The first two yes/no columns of pdffonts are "emb" and "sub"; both must be yes, so that
        // the page looks the same where the font is not installed.
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << "embedded as a subset: " << line;
    }
    // Without this count the loop above would pass when no DejaVu font is listed at all.
    EXPECT_GT(dejavu, 0) << fonts;

    EXPECT_EQ(read_file(dir / "WIPE-1.RPT"), d.report);

    auto record = nlohmann::json::parse(read_file(dir / "WIPE-1.json"));
    EXPECT_EQ(record["id"], "0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(record["disk"]["serial"], "QM00001ABCDEFGHIJKLM");
    EXPECT_EQ(record["failed_sectors"]["write"],
              nlohmann::json::parse(R"([{"first":100,"last":102},{"first":5000,"last":5000}])"));
    EXPECT_TRUE(record["average_mb_per_s"].is_null());
    std::string sum;
    ASSERT_EQ(run_program({"sha256sum", pdf}, &sum), 0);
    // sha256sum prints 64 hex digits before the file name. The PDF therefore has to be final
    // before the record is written, as a later change to it would break the match.
    EXPECT_EQ(record["certificate"]["sha256"], sum.substr(0, 64)) << "the record holds the certificate's hash";
    EXPECT_TRUE(record["host"]["maker"].is_null()) << "what is not known is null";
    // The certificate's id is the only key named id, at any depth.
    int ids = 0;
    // An explicit stack takes the place of recursion. It holds pointers into the record, so the
    // record must not change during the walk.
    std::vector<const nlohmann::json*> open = {&record};
    while (!open.empty()) {
        const nlohmann::json* j = open.back();
        open.pop_back();
        if (j->is_object())
            for (auto it = j->begin(); it != j->end(); ++it) {
                ids += it.key() == "id";
                open.push_back(&it.value());
            }
        else if (j->is_array())
            for (const auto& v : *j) open.push_back(&v);
    }
    EXPECT_EQ(ids, 1);
}

// One file of the three is enough to make a stem taken: only the json exists, yet the next free
// stem is WIPE-1-2, and once that set is written, WIPE-1-3.
TEST_F(SessionDocumentFiles, ATakenNameIsNumberedAndNothingIsReplaced)
{
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next line looks.
    std::ofstream(dir / "WIPE-1.json") << "an older record";
    std::string stem = free_documents_stem(dir / "WIPE-1");
    EXPECT_EQ(stem, dir / "WIPE-1-2");
    ASSERT_TRUE(write_session_documents(sample(stem)));
    EXPECT_EQ(free_documents_stem(dir / "WIPE-1"), dir / "WIPE-1-3");
    // A stem that is taken after all is refused, not written over, and said
    // to be taken, so that the caller names the set again.
    bool taken = false;
    EXPECT_FALSE(write_session_documents(sample(dir / "WIPE-1"), &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(read_file(dir / "WIPE-1.json"), "an older record");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"WIPE-1-2.RPT", "WIPE-1-2.json", "WIPE-1-2.pdf",
                                                            "WIPE-1.json"}))
        << "a temporary file or a part of the refused set was left";
}

// Only the list of items may be cut to fit the page. The plain lines, the section after the list
// and the signature boxes must all remain, in that order.
TEST_F(SessionDocumentFiles, TheWorstCaseStillFitsOnePage)
{
    SessionDocuments d = sample(dir / "long");
    Certificate& c = d.certificate;
    // This has to come before the push_back below, after which back() would be another section.
    c.sections.back().items.assign(2048, "18446744073709551614\u201318446744073709551615");
    // The largest total makes the count in the "more" line as wide as it can get, 20 digits.
    c.sections.back().items_total = UINT64_MAX;
    c.sections[1].lines.push_back({"Path", "/dev/disk/by-id/" + std::string(120, 'x')});
    for (int i = 0; i < 40; ++i) c.sections[0].lines.push_back({"Line " + std::to_string(i), "value"});
    c.sections.push_back({"After the list", {{"Hidden area", "12 sectors hidden (HPA): not erased"}}, {}, 0});
    ASSERT_TRUE(write_session_documents(d));
    std::string pdf = dir / "long.pdf";
    EXPECT_EQ(pdf_pages(pdf), 1);
    std::string text = pdf_text(pdf);
    size_t more = text.find(" more");
    size_t signers = text.find("Operator");
    ASSERT_NE(more, std::string::npos) << text;
    ASSERT_NE(signers, std::string::npos) << text;
    EXPECT_LT(more, signers) << "the list runs into the signature boxes\n" << text;
    size_t after = text.find("12 sectors hidden (HPA)");
    EXPECT_LT(more, after) << text;
    EXPECT_LT(after, signers) << text;
    EXPECT_NE(text.find("Line 39"), std::string::npos) << "every line is on the page\n" << text;
}

TEST_F(SessionDocumentFiles, ADirectoryThatRefusesThemLeavesNone)
{
    // Starts as true, so the check below passes only if the call itself clears it.
    bool taken = true;
    EXPECT_FALSE(write_session_documents(sample(dir / "missing/WIPE-1"), &taken));
    EXPECT_FALSE(taken) << "no name was taken: naming again would not help";

    // Root writes through mode bits: only a read-only mount refuses it.
    std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    if (geteuid() == 0) {
        // A read-only flag is ignored when a bind mount is made, so it takes two steps: bind the
        // directory onto itself, then remount that bind read-only. The rest of the file system
        // stays writable.
        ASSERT_EQ(mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        // Read and execute stay, because is_empty() below still has to list the directory.
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    EXPECT_FALSE(write_session_documents(sample(locked + "/WIPE-1")));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    // The checks above are EXPECTs, which do not return, so this is reached even when they fail. A
    // directory that is still a mount point cannot be removed.
    if (geteuid() == 0) umount2(locked.c_str(), MNT_DETACH);
    else std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(DocumentDigests, Sha256AndARandomId)
{
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::string a = new_document_id(), b = new_document_id();
    EXPECT_NE(a, b);
    // A UUID has 32 hex digits and 4 dashes. ASSERT stops here on another length, before the fixed
    // positions below are read; position 14 holds the version digit.
    ASSERT_EQ(a.size(), 36u) << a;
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(a[i], '-') << a;
    EXPECT_EQ(a[14], '4') << "a random UUID: " << a;
}

}
