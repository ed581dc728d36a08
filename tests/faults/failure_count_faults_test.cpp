// The real program over a FUSE disk with more bad sectors than the failure
// list holds: the screen and WIPE.RPT give the true count, the list the
// first 2048, and the report names the method and how it ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>

#include "faults/fault_disk.h"
#include "support/programs.h"
#include "support/record_schema.h"
#include "support/tmux_harness.h"

namespace {

using fault_disk::FaultMount;
using fault_disk::LoopDevice;

// 2 MiB: 16 heads and 63 sectors a track.
constexpr uint64_t disk_sectors = 4096;
// Divisors for the cylinder, head and sector columns of the report: a cylinder is 16 * 63 = 1008
// sectors.
constexpr unsigned heads = 16, sectors_per_track = 63;
// Sectors 1000 to 3999 fail, inside the 4096 of the disk; the 3000 of them exceed the 2048 entries
// the report lists.
constexpr uint64_t first_bad = 1000, bad_sectors = 3000;

// The same test runs on the image file of the mount directly, or on a loop device laid over it.
enum class Access { image, loop };
std::string access_name(Access a) { return a == Access::image ? "image" : "loop"; }

// Builds the report line expected for one failed sector. Cylinder and head count from 0, sector
// from 1: LBA 1000 gives cylinder 0, head 15, sector 56, and LBA 1008 starts cylinder 1 at head 0,
// sector 1.
std::string error_line(uint64_t lba)
{
    char text[96];
    std::snprintf(text, sizeof text, "%-10llu %-9u %-5u %-5u  - Write error", static_cast<unsigned long long>(lba),
                  unsigned(lba / (heads * sectors_per_track)), unsigned(lba / sectors_per_track % heads),
                  unsigned(lba % sectors_per_track + 1));
    return text;
}

// Cuts at each CRLF and keeps empty lines; text after the last CRLF is dropped, so an unterminated
// line never counts as an entry.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

class ManyFailures : public testing::TestWithParam<Access> {
protected:
    // Members are destroyed in reverse order: the run first, then the loop device, and last the
    // mount that both depend on.
    FaultMount mount;
    LoopDevice loop;
    TmuxRun run;
};

// DoD over 3000 sectors that refuse every write: 9000 failures, three per
// bad sector, of which the list keeps the first pass's first 2048.
TEST_P(ManyFailures, ThreeThousandBadSectorsOverDodAreNineThousandFailures)
{
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    std::string why = fault_disk::fuse_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    if (GetParam() == Access::loop && geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    // Both ends are inclusive, hence the - 1: "1000-3999".
    std::string range = std::to_string(first_bad) + "-" + std::to_string(first_bad + bad_sectors - 1);
    ASSERT_TRUE(mount.start(disk_sectors * 512, 0xE5, {"--fail-write=" + range}, why)) << why;
    std::string disk = mount.disk();
    // The mount must be up first, since the loop device is backed by the file it serves.
    if (GetParam() == Access::loop) {
        ASSERT_TRUE(loop.attach(mount.disk()));
        disk = loop.path;
    }

    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(tmux_start(run, {program}, {"VELQOR_DISKS=" + disk, "LC_ALL=C", "LANG=C"}));
    ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Opción de Destrucción", 5000)) << tmux_capture(run);
    // The Method line of the report, checked below, confirms that these keys picked the three-pass
    // method.
    tmux_send_keys(run, {"M-u", "Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});

    ASSERT_TRUE(tmux_wait_for(run, "Terminado con errores.", 120000)) << tmux_capture(run);
    auto pane = parse_pane(tmux_capture(run, true));
    // The blanks pad the text to the full 21 columns, so leftover characters after the number fail
    // too.
    EXPECT_EQ(pane_text(pane, 60, 21, 21), "Errors: 9000         ") << tmux_capture(run);
    EXPECT_EQ(pane_text(pane, 60, 22, 21), std::string(21, ' ')) << "nothing runs onto the next row";

    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
    tmux_send_keys(run, {"Enter"});
    std::string report;
    // The file may be read while it is still being written, so it is read again until it has the
    // list's heading and ends in a complete entry.
    for (int waited = 0; (report = read_file(run.dir + "/WIPE.RPT")).find(" found:\r\n") == std::string::npos ||
                         !report.ends_with("- Write error\r\n");
         waited += 50) {
        ASSERT_LT(waited, 5000) << "no report";
        fault_disk::sleep_ms(50);
    }
    // Escape must not reach the question just answered, so wait until it has left the screen.
    for (int waited = 0; tmux_capture(run).find("Quiere guardar") != std::string::npos; waited += 50) {
        ASSERT_LT(waited, 5000) << tmux_capture(run);
        fault_disk::sleep_ms(50);
    }
    tmux_send_keys(run, {"Escape"});
    ASSERT_EQ(tmux_wait_exit(run, 10000), 0) << tmux_capture(run);

    auto lines = lines_of(report);
    auto elapsed = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Time Elapsed: "); });
    // Eleven lines are the elapsed time and the ten compared next. This also stops a missing "Time
    // Elapsed" line, where the difference is 0, before the iterators run past the end.
    ASSERT_GE(lines.end() - elapsed, 11) << report;
    // The report is code page 437: the ó of Padrón is A2h.
    std::vector<std::string> ending(elapsed + 1, elapsed + 11);
    // The n after \xA2 is no hex digit, so the escape ends there and the literal needs no split.
    std::vector<std::string> expected = {
        "",
        "Method: Padr\xA2n US 5220.22-M (3 Pasadas)",
        "Passes: 3",
        "Result: Completed with errors.",
        "",
        "9000 errors found:",
        "Only the first 2048 are listed.",
        "LBA        cylinder  head  sector",
        std::string(48, '-'),
        error_line(first_bad),
    };
    EXPECT_EQ(ending, expected) << report;
    // Starts at the last line compared above, the first entry. The list must end the report: 2048
    // entries, LBA 1000 to 3047, with nothing after them.
    std::vector<std::string> entries(elapsed + 10, lines.end());
    ASSERT_EQ(entries.size(), 2048u);
    for (size_t i = 0; i < entries.size(); ++i) ASSERT_EQ(entries[i], error_line(first_bad + i)) << i;

    // The certificate gives the true count and every failed sector as a range,
    // the 952 past the report's list too; the record holds them all.
    std::string certificate;
    for (const auto& e : std::filesystem::directory_iterator(run.dir))
        if (e.path().extension() == ".pdf") certificate = e.path().string();
    ASSERT_FALSE(certificate.empty()) << "no certificate beside the program";
    std::string text;
    // The screen and report checks have already run by here; without pdftotext only those on the
    // certificate and record are left out.
    if (run_program({"pdftotext", "-layout", certificate, "-"}, &text) != 0) GTEST_SKIP() << "pdftotext (poppler-utils) did not run";
    EXPECT_NE(text.find("FAILED"), std::string::npos) << text;
    EXPECT_NE(text.find("3000 sectors could not be written or verified"), std::string::npos) << text;
    EXPECT_NE(text.find("9000 failures"), std::string::npos) << text;
    // One range with an en dash, 1000–3999, shows that adjacent sectors are merged and that three
    // failures on a sector do not repeat it.
    EXPECT_NE(text.find(std::to_string(first_bad) + "\u2013" + std::to_string(first_bad + 2999)), std::string::npos)
        << text;
    // The record shares the certificate's name; the 4 characters removed are ".pdf".
    std::string record = certificate.substr(0, certificate.size() - 4) + ".json";
    EXPECT_EQ(record_schema_errors(record), "");
    EXPECT_NE(read_file(record).find("\"last\": " + std::to_string(first_bad + 2999)), std::string::npos);
}

// The access name becomes the suffix of each test's name, so a failure shows which path it came
// from.
INSTANTIATE_TEST_SUITE_P(Cases, ManyFailures, testing::Values(Access::image, Access::loop),
                         [](const auto& p) { return access_name(p.param); });

}
