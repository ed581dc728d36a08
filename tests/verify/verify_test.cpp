// The verifier over the simulated PC: its command line, its verdicts on
// disks that hold the pattern, that differ, that cannot be read, and its
// samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "family/main_screen.h"
#include "platform/documents.h"
#include "platform/sim/sim.h"
#include "verify/verify_check.h"
#include "programs/velqor-verify/verify_options.h"
#include "programs/velqor-verify/verify_program.h"
#include "programs/velqor-verify/verify_screen.h"
#include "session/session.h"
#include "platform/program_name.h"

namespace {

// At 512 bytes a sector this is 10,240,000 bytes. With the 1 MiB spans set below (2048 sectors), a
// whole check takes nine full spans and a last short one of 1568 sectors, so the tail is exercised
// too.
constexpr uint64_t disk_sectors = 20000;

// Runs the verifier's own main in this process against simulated disks. The tests set faults and
// signals in `sim` before a run and read its output, error text and files from `sim` afterwards.
struct VerifyTest : ::testing::Test {
    void SetUp() override
    {
        set_program_name("velqor-verify");
        sim_reset();
        // Tests below count on this size: 1 MiB is 2048 sectors, so sectors 2047 and 2048 lie on
        // either side of a span edge, and a stopped check has counted a multiple of 2048.
        sim.span_bytes = 1u << 20;
        // References to the disks stay good while more are added.
        sim.disks.reserve(8);
        sim.log_requests = true;
    }

    // A disk at `path` with every byte `fill`.
    SimDisk& disk(const std::string& path, uint8_t fill, uint64_t sectors = disk_sectors)
    {
        SimDisk& d = sim_add_disk(sectors);
        d.data.assign(size_t(sectors) * 512, fill);
        // The path maps to the disk's index, not to the disk itself. The new disk is the last in
        // the list, so the index has to be taken after the disk is added and before another one
        // is.
        sim.tool.disk_paths[path] = int(sim.disks.size()) - 1;
        return d;
    }

    // Takes the arguments by value because argv points into the strings' own writable buffers,
    // which must live until the program returns. The program name goes in before the pointers are
    // collected, since inserting moves the strings.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "velqor-verify");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return verify_main(int(argv.size()), argv.data());
    }

    // The last line of standard output.
    std::string verdict() const
    {
        // Needs output that is not empty and ends in a newline. For "a\nb\n", end is 3, the
        // newline before it is at 1, and the result is the one character from 2, "b". A single
        // line has no earlier newline, so it is taken from 0.
        std::string out = sim.tool.out;
        size_t end = out.size() - 1, start = out.rfind('\n', end - 1);
        return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    }
};

struct OptionCase {
    std::vector<const char*> args;
    VerifyOptions::Ask ask;
    const char* error_part;     // refused: a piece of the line
};

TEST(VerifyOptions, ReadsPatternsAndRefusesWhatItCannotRead)
{
    // The refused rows sit close to the accepted ones: 0% and 101% lie just outside the range,
    // "1.5" is a fraction without a percent sign, "byte:5" is one digit short, and a seed is
    // refused when there is no sample for it to steer.
    const OptionCase cases[] = {
        {{"d", "--expect", "zeros"}, VerifyOptions::run, ""},
        {{"d", "--expect=byte:a5", "--sample", "5%", "--seed", "9"}, VerifyOptions::run, ""},
        {{"d", "--same-as", "e", "--sample", "100"}, VerifyOptions::run, ""},
        {{"d", "--expect", "text:Utilitario de destrucción"}, VerifyOptions::run, ""},
        {{"--help"}, VerifyOptions::help, ""},
        {{"d"}, VerifyOptions::refused, "say what to expect"},
        {{"--expect", "zeros"}, VerifyOptions::refused, "no disk"},
        {{"d", "e", "--expect", "zeros"}, VerifyOptions::refused, "one disk"},
        {{"d", "--expect", "twos"}, VerifyOptions::refused, "unknown pattern"},
        {{"d", "--expect", "byte:5"}, VerifyOptions::refused, "two hexadecimal"},
        {{"d", "--expect", "byte:5g"}, VerifyOptions::refused, "two hexadecimal"},
        {{"d", "--expect", "text:"}, VerifyOptions::refused, "text:"},
        {{"d", "--expect", "text:日本"}, VerifyOptions::refused, "code page 437"},
        {{"d", "--expect", "zeros", "--same-as", "e"}, VerifyOptions::refused, "one of"},
        {{"d", "--expect", "zeros", "--sample", "0%"}, VerifyOptions::refused, "--sample"},
        {{"d", "--expect", "zeros", "--sample", "101%"}, VerifyOptions::refused, "--sample"},
        {{"d", "--expect", "zeros", "--sample", "1.5"}, VerifyOptions::refused, "--sample"},
        {{"d", "--expect", "zeros", "--seed", "3"}, VerifyOptions::refused, "--seed goes with --sample"},
        {{"d", "--expect"}, VerifyOptions::refused, "wants a value"},
        {{"d", "--expect", "zeros", "--fast"}, VerifyOptions::refused, "unknown option '--fast'"},
    };
    for (const OptionCase& c : cases) {
        // The parser gets a full argument vector, so the program's name has to fill the first
        // place or the first real argument would be skipped as the name.
        std::vector<const char*> argv{"velqor-verify"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        VerifyOptions o = read_verify_options(int(argv.size()), argv.data());
        SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(o.ask, c.ask) << o.error;
        // An empty error_part is found at position 0 of any text, so for accepted rows this line
        // checks nothing and the comparison of `ask` decides.
        EXPECT_NE(o.error.find(c.error_part), std::string::npos) << o.error;
    }
}

TEST(VerifyOptions, TextIsCheckedInCodePage437)
{
    const char* argv[] = {"velqor-verify", "d", "--expect", "text:ó"};
    VerifyOptions o = read_verify_options(4, argv);
    ASSERT_EQ(o.ask, VerifyOptions::run) << o.error;
    // The argument's ó is two bytes in UTF-8; the parsed text must hold the single byte A2h, its
    // place in code page 437, because that is the form compared with the disk.
    EXPECT_EQ(o.text, "\xA2");
}

// One disk and one command line with the exact output they must give. `fill` is the whole disk's
// content before the listed sectors are changed or made unreadable.
struct DiskCase {
    const char* name;
    std::vector<std::string> args;  // after the disk "d"
    uint8_t fill;
    std::vector<uint64_t> changed;  // sectors whose first byte is inverted
    std::vector<uint64_t> unreadable;
    int status;
    const char* lines;              // standard output
};

// Googletest finds this by argument-dependent lookup and prints the case's name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
struct VerifyDisks : VerifyTest, ::testing::WithParamInterface<DiskCase> {};

TEST_P(VerifyDisks, GivesRangesVerdictAndStatus)
{
    const DiskCase& c = GetParam();
    SimDisk& d = disk("d", c.fill);
    // Inverting the byte changes it whatever the fill is, so one loop serves the zero-filled and
    // the AAh-filled cases alike.
    for (uint64_t s : c.changed) d.data[size_t(s) * 512] ^= 0xFF;
    for (uint64_t s : c.unreadable) d.bad_verify[s] = 0x10;
    std::vector<std::string> args{"d"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), c.status) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, c.lines);
}

// Neighbouring sectors join into one range even across a span edge, as 2047-2048 shows, while
// 19999 is the disk's last sector and stands alone. Unreadable sectors are counted apart and not
// among the differing ones. A sample of 20000 out of 20000 leaves no sector out, so its result
// doesn't depend on the seed.
INSTANTIATE_TEST_SUITE_P(
    Verify, VerifyDisks,
    ::testing::Values(
        DiskCase{"zeros", {"--expect", "zeros"}, 0x00, {}, {}, 0,
                 "verdict: match; zeros; 20000 of 20000 sectors checked, 0 differ, 0 unreadable\n"},
        DiskCase{"ones_expected_of_zeros", {"--expect", "ones"}, 0x00, {}, {}, 1,
                 "differing sectors: 0-19999\n"
                 "verdict: differs; ones; 20000 of 20000 sectors checked, 20000 differ, 0 unreadable\n"},
        DiskCase{"changed_sectors_at_span_edges", {"--expect", "byte:AA"}, 0xAA, {100, 101, 102, 2047, 2048, 19999}, {},
                 1,
                 "differing sectors: 100-102, 2047-2048, 19999\n"
                 "verdict: differs; byte:AA; 20000 of 20000 sectors checked, 6 differ, 0 unreadable\n"},
        DiskCase{"unreadable_listed_apart", {"--expect", "zeros"}, 0x00, {5000}, {7, 8, 9, 4100}, 1,
                 "differing sectors: 5000\n"
                 "unreadable sectors of d: 7-9, 4100\n"
                 "verdict: differs; zeros; 20000 of 20000 sectors checked, 1 differs, 4 unreadable\n"},
        DiskCase{"sample_of_sectors", {"--expect", "zeros", "--sample", "20000", "--seed", "1"}, 0x00, {}, {}, 0,
                 "sample: 20000 of 20000 sectors, spread, seed 1\n"
                 "verdict: match; zeros; 20000 of 20000 sectors checked (sample), 0 differ, 0 unreadable\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(VerifyTest, TextAsThePassesWriteItThroughTheirBuffer)
{
    // "Velqor" repeated through each 32 KiB group, as the custom method
    // writes it; and one sector as a single-sector pass (/1) leaves it.
    SimDisk& d = disk("d", 0);
    const std::string text = "Velqor";
    // The text starts afresh at each 32768-byte boundary. As 32768 leaves a remainder of 2 when
    // divided by 6, a group ends in "Ve" and the next begins with "V" again; a verifier that ran
    // the text on across the whole disk would report differences from the second group on.
    for (size_t at = 0; at < d.data.size(); ++at) d.data[at] = uint8_t(text[(at % 32768) % text.size()]);
    for (size_t k = 0; k < 512; ++k) d.data[70 * 512 + k] = uint8_t(text[k % text.size()]);
    EXPECT_EQ(run({"d", "--expect", "text:Velqor"}), 0) << sim.tool.out;
    // Sector 3 starts at byte 1536, a multiple of 6, so its byte 1 held 'e'. One wrong byte must
    // be enough to list the sector.
    d.data[3 * 512 + 1] = 'x';
    EXPECT_EQ(run({"d", "--expect", "text:Velqor"}), 1);
    EXPECT_NE(sim.tool.out.find("differing sectors: 3\n"), std::string::npos) << sim.tool.out;
}

TEST_F(VerifyTest, SameAsComparesTwoDisks)
{
    disk("a", 0x11);
    // Kept by reference because this disk is damaged between the two runs; the first run shows
    // that the pair matches before that.
    SimDisk& b = disk("b", 0x11);
    EXPECT_EQ(run({"a", "--same-as", "b"}), 0) << sim.tool.err;
    b.data[12345 * 512 + 7] = 0;
    // Only the second disk fails here, so the report must name b and count the sector as
    // unreadable rather than as differing.
    b.bad_verify[40] = 0x10;
    // Output gathers over runs, and the next comparison is with the whole text of the second run
    // alone.
    sim.tool.out.clear();
    EXPECT_EQ(run({"a", "--same-as", "b"}), 1);
    EXPECT_EQ(sim.tool.out, "differing sectors: 12345\n"
                            "unreadable sectors of b: 40\n"
                            "verdict: differs; same as b; 20000 of 20000 sectors checked, 1 differs, 1 unreadable\n");
}

TEST_F(VerifyTest, SameAsOfAnotherSizeComparesTheCommonPartAndFails)
{
    disk("a", 0);
    disk("b", 0, disk_sectors + 10);
    // Both disks are all zeros, so the 20000 sectors they share agree; the status of 1 comes from
    // the difference in size alone.
    EXPECT_EQ(run({"a", "--same-as", "b"}), 1);
    EXPECT_NE(sim.tool.out.find("sizes differ: a has 20000 sectors, b 20010; the first 20000 are compared\n"),
              std::string::npos)
        << sim.tool.out;
}

TEST_F(VerifyTest, ASeedTakesTheSameSpreadSampleAgain)
{
    // Asks for the places directly, without a disk: 100 samples out of 1,000,000 sectors, the
    // index picking the strip and the seed the place within it.
    auto sample = [](uint64_t seed) {
        std::vector<uint64_t> s;
        for (uint64_t i = 0; i < 100; ++i) s.push_back(sample_sector(1000000, 100, seed, i));
        return s;
    };
    std::vector<uint64_t> a = sample(42);
    EXPECT_EQ(a, sample(42));
    EXPECT_NE(a, sample(43));
    // One in each strip of 10000 sectors, rising.
    for (size_t i = 0; i < a.size(); ++i) {
        // With strips of 10000 sectors, sample 3 must fall in 30000 to 39999. The bounds of
        // neighbouring samples don't overlap, which also proves that the sectors rise and never
        // repeat.
        EXPECT_GE(a[i], i * 10000);
        EXPECT_LT(a[i], (i + 1) * 10000);
    }
    // A percentage rounds up and reads only the sample.
    disk("d", 0);
    EXPECT_EQ(run({"d", "--expect", "zeros", "--sample", "0.01%"}), 0);
    // No seed was given, so the line is checked only up to the number. rfind with position 0 can
    // match only at the start, which makes it a test for a prefix.
    EXPECT_EQ(sim.tool.out.rfind("sample: 2 of 20000 sectors, spread, seed ", 0), 0u) << sim.tool.out;
    EXPECT_NE(verdict().find("2 of 2 sectors checked (sample)"), std::string::npos) << verdict();
}

// The full-screen form on the boot image: F5, which its status line offers,
// lists the disks again, as in velqor; elsewhere it is offered nowhere and
// does nothing.
TEST_F(VerifyTest, TheFormsF5ListsTheDisksAgainOnTheBootImage)
{
    for (bool image : {false, true}) {
        SCOPED_TRACE(image ? "boot image" : "installed");
        // Googletest calls SetUp once per test, so the second round has to reset the simulator
        // itself; otherwise the first round's disks, keys and rescan count would carry over.
        SetUp();
        // The run before left its list with nothing chosen, as Esc leaves it.
        list_selection = 0;
        sim.rescan_offered = image;
        sim_add_disk(100000).keep_data = false;
        // This disk is absent from the first listing and can turn up only through a rescan, so the
        // drive count shows whether F5 did its work.
        sim_add_disk_on_rescan(200000);
        // Keyboard codes as the BIOS gives them, scan code in the high byte and character in the
        // low one: F5, then Esc to leave the form.
        sim_keys({0x3F00, 0x011B});
        std::string path = sim.program_path;
        char* argv[] = {path.data()};
        EXPECT_EQ(verify_screen_main(1, argv), 0);
        EXPECT_EQ(sim.rescans, image ? 1 : 0);
        EXPECT_EQ(session.drive_count, image ? 2 : 1);
    }
}

// Status 2 is for a check that could not begin, distinct from 1 for a disk that fails it. Standard
// output stays empty, so a script reading verdicts finds none.
TEST_F(VerifyTest, BadInputIsOneLineAndStatus2)
{
    EXPECT_EQ(run({"missing", "--expect", "zeros"}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-verify: missing: No such file or directory\n");
    EXPECT_TRUE(sim.tool.out.empty());
    sim.tool.err.clear();
    // No disk "d" exists in this test, yet the complaint is about the pattern: the options are
    // judged before the disk is opened.
    EXPECT_EQ(run({"d", "--expect", "byte:x"}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-verify: --expect byte: wants two hexadecimal digits, as byte:55\n");
}

TEST_F(VerifyTest, ASignalStopsBetweenSpans)
{
    disk("d", 0);
    sim.tool.stop_after_requests = 3;
    // The shell's convention for a program ended by a signal, 128 plus the signal's number; 15 is
    // SIGTERM, giving 143.
    EXPECT_EQ(run({"d", "--expect", "zeros"}), 128 + 15);
    // Whole spans of 1 MiB were checked before it, not the disk.
    EXPECT_EQ(verdict().rfind("verdict: incomplete; zeros; ", 0), 0u) << verdict();
    // Skips the fixed words and reads the count after them; stoull stops at the space before "of".
    uint64_t checked = std::stoull(verdict().substr(std::string("verdict: incomplete; zeros; ").size()));
    EXPECT_LT(checked, disk_sectors);
    EXPECT_EQ(checked % 2048, 0u);
}

TEST_F(VerifyTest, ProgressGoesToATerminalOnly)
{
    disk("d", 0);
    // After a reset standard error is not a terminal, so nothing may be written there. The second
    // run differs only in that flag.
    run({"d", "--expect", "zeros"});
    EXPECT_TRUE(sim.tool.err.empty());
    sim.tool.error_terminal = true;
    run({"d", "--expect", "zeros"});
    EXPECT_NE(sim.tool.err.find("100%"), std::string::npos) << sim.tool.err;
}

}

namespace {

TEST_F(VerifyTest, TheVerifyReportHasTheSourceSectionAndReadErrors)
{
    SimDisk& d = disk("d", 0);
    // A differing sector followed by an unreadable one, so that the table has a row of each kind;
    // both are worded as read errors.
    d.data[512 * 77] = 1;
    d.bad_verify[78] = 0x10;
    EXPECT_EQ(run({"d", "--expect", "zeros", "--report"}), 1);
    const auto& file = sim.files["/sim/bin/VERIFY.RPT"].data;
    std::string text(file.begin(), file.end());
    EXPECT_EQ(text.rfind("Drive Verify Report\r\n\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("The Source Drive 80h\r\n"), std::string::npos);
    EXPECT_EQ(text.find("Destination"), std::string::npos);
    // The position is one past the last sector, 19999, because the check went through to the end.
    EXPECT_NE(text.find("Finishing Position:\r\nLBA: 20000, "), std::string::npos) << text;
    size_t table = text.find("2 errors found:\r\n");
    ASSERT_NE(table, std::string::npos) << text;
    // The columns after the sector number are cylinder, head and sector, the last counted from 1.
    // With 63 sectors to a track, 77 is 63 + 14: head 1, sector 15.
    EXPECT_NE(text.find("77         0         1     15     - Read error\r\n"
                        "78         0         1     16     - Read error\r\n"),
              std::string::npos)
        << text.substr(table);
}

// The report's lines after the hyphens, without their ends.
std::vector<std::string> error_lines(const std::string& text)
{
    std::vector<std::string> lines;
    // The line end in the search text ties the match to the end of the hyphens, just before the
    // first row. A report without such a line gives an empty list.
    size_t at = text.find("------------------------------------------------\r\n");
    if (at == std::string::npos) return lines;
    // Steps over the hyphens and their line end together; this length has to change with the
    // search text above.
    at += 50;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Looking up a missing file adds an empty one, so a run that wrote no report gives an empty string
// here and the tests fail on its content.
std::string verify_report()
{
    const auto& file = sim.files["/sim/bin/VERIFY.RPT"].data;
    return std::string(file.begin(), file.end());
}

// Sector 0 of the verified disk is a read error of its sector 1 of CHS,
// not a write error of the disk the report has no section for; a sector
// the other disk of --same-as could not give was not checked either.
TEST_F(VerifyTest, TheVerifyReportGivesSectorZeroAsARead)
{
    const std::string zero = "0          0         0     1      - Read error";
    SimDisk& d = disk("d", 0);
    d.data[0] = 1;
    EXPECT_EQ(run({"d", "--expect", "zeros", "--report"}), 1);
    EXPECT_EQ(error_lines(verify_report()), (std::vector<std::string>{zero})) << verify_report();

    SimDisk& e = disk("e", 0);
    e.bad_verify[5] = 0x10;
    // Disk d still differs from e in sector 0, and e cannot give sector 5, so both are listed
    // though d itself reads without error. Sector 5 is the sixth of its track, hence the 6. The
    // report holds this run's rows only.
    EXPECT_EQ(run({"d", "--same-as", "e", "--report"}), 1);
    EXPECT_EQ(error_lines(verify_report()),
              (std::vector<std::string>{zero, "5          0         0     6      - Read error"}))
        << verify_report();
}

// With more failures than the list holds, the listed ones are the disk's
// first, whether they differ or cannot be read.
TEST_F(VerifyTest, TheVerifyReportListsEveryKindInDiskOrder)
{
    SimDisk& d = disk("d", 0x5A);
    // The fill already makes the whole disk differ from zeros. These four fail to read instead, so
    // the total stays at 20000: 19996 that differ and 4 unreadable.
    for (uint64_t s : {0, 100, 101, 102}) d.bad_verify[s] = 0x10;
    EXPECT_EQ(run({"d", "--expect", "zeros", "--report"}), 1);
    std::string text = verify_report();
    EXPECT_NE(text.find("20000 errors found:\r\nOnly the first 2048 are listed.\r\n"), std::string::npos) << text;
    std::vector<std::string> lines = error_lines(text);
    ASSERT_EQ(lines.size(), 2048u);
    // stoull takes the sector number at the start of the row. Row s must be sector s, which would
    // fail if one kind were listed ahead of the other or if a sector were left out or listed
    // twice.
    for (uint64_t s = 0; s < lines.size(); ++s) ASSERT_EQ(std::stoull(lines[s]), s) << lines[s];
    EXPECT_EQ(lines[0], "0          0         0     1      - Read error");
}

// The finishing position as a wipe's report gives it: the disk's end once
// every sector planned was read, else the first sector not read.
TEST_F(VerifyTest, TheVerifyReportFinishesWhereTheCheckStood)
{
    struct Case {
        std::vector<std::string> args;
        long stop_after;
        const char* finish;     // "" for the sectors the verdict counts
    };
    // A stop_after of -1 lets the check run to its end. The sampled case reads only 100 sectors
    // but still finishes at 20000, since the position is the disk's end once the plan is done, not
    // a count of sectors read.
    const Case cases[] = {
        {{"d", "--expect", "zeros", "--report"}, -1, "20000"},
        {{"d", "--expect", "zeros", "--report", "--sample", "100", "--seed", "3"}, -1, "20000"},
        {{"d", "--expect", "zeros", "--report"}, 3, ""},
    };
    for (const Case& c : cases) {
        // Each case needs its own disk, output and report; without the reset, verdict and report
        // could come from the case before.
        SetUp();
        disk("d", 0);
        sim.tool.stop_after_requests = c.stop_after;
        run(c.args);
        std::string finish = c.finish;
        if (finish.empty()) {
            // A full check goes through the disk from sector 0, so the number of sectors checked
            // is also the first one not read. From "verdict: incomplete; zeros; 4096 of 20000 ..."
            // this would keep "4096".
            finish = verdict().substr(std::string("verdict: incomplete; zeros; ").size());
            finish = finish.substr(0, finish.find(' '));
            EXPECT_NE(finish, "20000");
        }
        // The comma after the number keeps a longer position that begins with the same digits from
        // matching.
        EXPECT_NE(verify_report().find("Finishing Position:\r\nLBA: " + finish + ", "), std::string::npos)
            << c.args.size() << "\n" << verify_report();
    }
}

}

namespace {

// The one file set the run left: its stem (the path without extension).
std::string only_set_stem()
{
    // Anything but exactly one certificate gives an empty stem, which the callers' assertions
    // catch. The 4 characters cut off are ".pdf"; the report and the record share the stem with
    // other extensions.
    if (sim.certificates.size() != 1) return "";
    std::string path = sim.certificates.begin()->first;
    return path.substr(0, path.size() - 4);
}

// Looks through headings, labels and values, but not the title or the verdict, which are compared
// on their own.
bool certificate_says(const Certificate& c, const std::string& piece)
{
    for (const CertificateSection& s : c.sections) {
        if (s.heading.find(piece) != std::string::npos) return true;
        for (const CertificateLine& l : s.lines)
            if (l.label.find(piece) != std::string::npos || l.value.find(piece) != std::string::npos) return true;
    }
    return false;
}

// `changed` and `unreadable` damage the disk, while the last two fields are the ranges the record
// must hold, both ends included.
struct SetCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<uint64_t> changed, unreadable;
    int status;
    const char* verdict;
    std::vector<RecordRange> differing, unreadable_ranges;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

struct VerifySet : VerifyTest, ::testing::WithParamInterface<SetCase> {};

TEST_P(VerifySet, LeavesOneSetWordedForTheCheck)
{
    const SetCase& c = GetParam();
    SimDisk& d = disk("d", 0);
    for (uint64_t s : c.changed) d.data[size_t(s) * 512 + 9] = 0x5A;
    for (uint64_t s : c.unreadable) d.bad_verify[s] = 0x10;
    std::vector<std::string> args = {"d"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Added for each case here, since without it no set of files is asked for.
    args.push_back("--report");
    EXPECT_EQ(run(args), c.status) << sim.tool.err;

    std::string stem = only_set_stem();
    ASSERT_EQ(stem.rfind("/sim/bin/VERIFY-", 0), 0u) << stem;
    EXPECT_NE(stem.find("-80h"), std::string::npos) << stem;
    const auto& file = sim.files["/sim/bin/VERIFY.RPT"].data;
    // The set's report must be the same text, byte for byte, as VERIFY.RPT.
    EXPECT_EQ(sim.reports[stem + ".RPT"], std::string(file.begin(), file.end()));

    const Certificate& cert = sim.certificates[stem + ".pdf"];
    const SessionRecord& rec = sim.records[stem + ".json"];
    EXPECT_EQ(cert.title, "Certificate of Verification");
    EXPECT_EQ(cert.verdict, c.verdict);
    EXPECT_EQ(rec.verdict, c.verdict);
    EXPECT_EQ(rec.id, cert.id);
    EXPECT_EQ(rec.kind, "verification");
    // The record names its report without the directory, and the hash below ties it to that
    // report's exact bytes; a change to the report made after hashing would break the pair.
    EXPECT_EQ(rec.report_file, stem.substr(std::string("/sim/bin/").size()) + ".RPT");
    EXPECT_EQ(rec.report_sha256, sha256_hex(sim.reports[stem + ".RPT"]));
    // A check claims no sanitization category of its own.
    EXPECT_FALSE(certificate_says(cert, "Category"));
    EXPECT_TRUE(certificate_says(cert, "verification of sanitization per NIST SP 800-88 Rev. 2"));
    EXPECT_EQ(rec.nist_purpose, "verification_of_sanitization");
    EXPECT_TRUE(rec.nist_category.empty());

    auto same = [](const std::vector<RecordRange>& a, const std::vector<RecordRange>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].first != b[i].first || a[i].last != b[i].last) return false;
        return true;
    };
    EXPECT_TRUE(same(rec.differing, c.differing));
    EXPECT_TRUE(same(rec.unreadable, c.unreadable_ranges));
    // The heading must be there exactly when there are ranges to list: an empty section fails this
    // as much as a missing one.
    EXPECT_EQ(certificate_says(cert, "Sectors that differ"), !c.differing.empty());
    EXPECT_EQ(certificate_says(cert, "Sectors that could not be read"), !c.unreadable_ranges.empty());
    // The seed is what lets a sample be taken again, so it has to appear for sampled checks and
    // stay out of full ones.
    EXPECT_EQ(rec.sample, certificate_says(cert, "Sample seed"));
}

// Sectors 100 to 102 join into one range, while the lone unreadable 5000 is a range whose two ends
// are equal. Expecting ones of a zero-filled disk gives a single range over the whole of it, 0 to
// 19999.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifySet,
    ::testing::Values(
        SetCase{"match", {"--expect", "zeros"}, {}, {}, 0, "MATCH", {}, {}},
        SetCase{"differs_and_unreadable", {"--expect", "zeros"}, {100, 101, 102}, {5000}, 1, "DIFFERS",
                {{100, 102}}, {{5000, 5000}}},
        SetCase{"whole_sample", {"--expect", "zeros", "--sample", "100%", "--seed", "7"}, {}, {}, 0, "MATCH", {}, {}},
        SetCase{"other_pattern", {"--expect", "ones"}, {}, {}, 1, "DIFFERS", {{0, disk_sectors - 1}}, {}}),
    [](const ::testing::TestParamInfo<SetCase>& i) { return std::string(i.param.name); });

TEST_F(VerifyTest, AStoppedCheckIsIncomplete)
{
    disk("d", 0);
    sim.tool.stop_after_requests = 3;
    // The set is still written when a signal stops the check, and its record carries the shortened
    // count.
    EXPECT_EQ(run({"d", "--expect", "zeros", "--report"}), 128 + 15);
    std::string stem = only_set_stem();
    ASSERT_FALSE(stem.empty());
    EXPECT_EQ(sim.records[stem + ".json"].verdict, "INCOMPLETE");
    EXPECT_LT(sim.records[stem + ".json"].sectors_checked, disk_sectors);
}

TEST_F(VerifyTest, ASetThatCannotBeWrittenLeavesNoneOfItButTheReport)
{
    disk("d", 0);
    sim.documents_fail = true;
    // The status speaks for the check, which matched; failing to write the certificate and record
    // is told on standard error and doesn't change it.
    EXPECT_EQ(run({"d", "--expect", "zeros", "--report"}), 0);
    EXPECT_TRUE(sim.certificates.empty());
    EXPECT_TRUE(sim.reports.empty());
    EXPECT_TRUE(sim.records.empty());
    EXPECT_TRUE(sim.files.count("/sim/bin/VERIFY.RPT"));
    EXPECT_NE(sim.tool.err.find("not its certificate and record"), std::string::npos) << sim.tool.err;
}

}
