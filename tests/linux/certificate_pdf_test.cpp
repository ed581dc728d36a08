// The certificate as a file: one page of PDF with its text and its font,
// a new name for every certificate, and nothing left when it fails.
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "linux/disk_fixture.h"
#include "platform/certificate.h"
#include "support/pdf_reader.h"
#include "support/programs.h"

namespace {

// Builds one sample certificate, has write_certificate put it in a scratch directory and judges
// the result from outside: poppler's programs read back pages, text and fonts, while plain file
// reads and a sorted listing show what lies on disk. The path that write_certificate returns is
// the name really used, which may differ from the one asked for, and an empty string means
// failure. Tests change a copy of the sample, so they do not affect each other.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> names_in(const ScratchDir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Certificate sample()
{
    Certificate c;
    c.title = "Certificate of Data Destruction";
    // The last section lists three items but gives a total of 5, so the page has to say "and 2
    // more". The model name mixes accented letters with block characters, which the embedded font
    // must cover.
    c.sections = {
        {"Session", {{"Date and time", "2026-12-24T18:35:02+01:00"}, {"Host", "bench-07"}}, {}, 0},
        {"Disk", {{"BIOS disk", "81h"}, {"Model", "Ünïcödé Disk ░▒▓"}, {"Sectors", "4096"}}, {}, 0},
        {"Failed sectors", {}, {"12", "13", "14"}, 5},
    };
    c.signers = {"Operator", "Witness"};
    c.footer = "velqor 3.0 (Linux port 1.0)";
    return c;
}

class CertificatePdf : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, so a machine without the tools reports a
        // skip and not a failure.
        if (!on_path("pdfinfo") || !on_path("pdftotext") || !on_path("pdffonts"))
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext, pdffonts) is not installed: scripts/install-deps";
    }

    ScratchDir dir;
};

TEST_F(CertificatePdf, OnePageWithItsTextAndItsFontEmbedded)
{
    std::string path = write_certificate(sample(), dir / "WIPE-1.pdf");
    ASSERT_EQ(path, dir / "WIPE-1.pdf");
    EXPECT_EQ(pdf_pages(path), 1);
    std::string text = pdf_text(path);
    for (const char* s : {"Certificate of Data Destruction", "2026-12-24T18:35:02+01:00", "bench-07", "81h",
                          "Ünïcödé Disk ░▒▓", "and 2 more", "Operator", "Witness", "Signature",
                          "velqor 3.0 (Linux port 1.0)"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;

    std::string fonts;
    ASSERT_EQ(run_program({"pdffonts", path}, &fonts), 0);
    std::stringstream lines(fonts);
    int dejavu = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("DejaVu") == std::string::npos) continue;
        ++dejavu;
        // pdffonts prints the columns emb, sub and uni in that order; two adjacent "yes" words
        // mean embedded and subset.
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << "embedded as a subset: " << line;
    }
    EXPECT_GT(dejavu, 0) << fonts;
}

TEST_F(CertificatePdf, AnExistingNameIsNumberedAndNeverReplaced)
{
    // The stream is a temporary, closed at the end of this statement, so the old text is on disk
    // before the certificate is written.
    std::ofstream(dir / "WIPE-1.pdf") << "an older certificate";
    EXPECT_EQ(write_certificate(sample(), dir / "WIPE-1.pdf"), dir / "WIPE-1-2.pdf");
    std::string second = read_file(dir / "WIPE-1-2.pdf");
    EXPECT_EQ(write_certificate(sample(), dir / "WIPE-1.pdf"), dir / "WIPE-1-3.pdf");
    EXPECT_EQ(read_file(dir / "WIPE-1.pdf"), "an older certificate");
    EXPECT_EQ(read_file(dir / "WIPE-1-2.pdf"), second);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"WIPE-1-2.pdf", "WIPE-1-3.pdf", "WIPE-1.pdf"}))
        << "a temporary file was left";
}

TEST_F(CertificatePdf, TheWorstCaseStillFitsOnePage)
{
    Certificate c = sample();
    // 2048 items of 20 digits, the longest a 64-bit number gets in decimal, with the largest
    // possible total: the list must be cut short, not spill onto a second page.
    c.sections.back().items.assign(2048, "18446744073709551615");
    c.sections.back().items_total = UINT64_MAX;
    c.sections[1].lines.push_back({"Path", "/dev/disk/by-id/" + std::string(120, 'x')});
    for (int i = 0; i < 14; ++i) c.sections[0].lines.push_back({"Line " + std::to_string(i), "value"});
    c.sections.push_back({"After the list", {{"Hidden area", "12 sectors (HPA), not overwritten"}}, {}, 0});
    std::string path = write_certificate(c, dir / "long.pdf");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(pdf_pages(path), 1);
    std::string text = pdf_text(path);
    size_t more = text.find(" more");
    size_t signers = text.find("Operator");
    ASSERT_NE(more, std::string::npos) << text;
    ASSERT_NE(signers, std::string::npos) << text;
    // The offsets compare order in the extracted text: end of the list, then the section after it,
    // then the signature boxes.
    EXPECT_LT(more, signers) << "the list runs into the signature boxes\n" << text;
    size_t after = text.find("12 sectors (HPA)");
    EXPECT_LT(more, after) << text;
    EXPECT_LT(after, signers) << text;
}

TEST_F(CertificatePdf, ADirectoryThatRefusesItLeavesNothing)
{
    EXPECT_EQ(write_certificate(sample(), dir / "missing/WIPE-1.pdf"), "");

    // Root writes through mode bits: only a read-only mount refuses it.
    std::string locked = dir / "locked";
    std::filesystem::create_directory(locked);
    if (geteuid() == 0) {
        // A bind mount ignores the read-only flag when it is made, so it takes a second call, a
        // remount, to apply it.
        ASSERT_EQ(mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    } else {
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    EXPECT_EQ(write_certificate(sample(), locked + "/WIPE-1.pdf"), "");
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    // The directory is made writable again, or the mount detached, so that the scratch directory
    // can be cleared.
    if (geteuid() == 0) umount2(locked.c_str(), MNT_DETACH);
    else std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

}
