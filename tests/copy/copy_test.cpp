// The copier over the simulated PC: exact copies, unreadable and failing
// sectors, targets of every size, the question, and a resume from the map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "programs/velqor-copy/copy_confirm.h"
#include "copy/copy_map.h"
#include "programs/velqor-copy/copy_options.h"
#include "programs/velqor-copy/copy_program.h"
#include "platform/documents.h"
#include "platform/sim/sim.h"
#include "platform/program_name.h"

namespace {

// At the 1 MiB spans the fixture sets, 10000 sectors make four spans of 2048 and a last one of
// 1808, so a whole copy also passes through a short final span.
constexpr uint64_t source_sectors = 10000;
// Runs within one test share this path, so a later run finds the map an earlier one left; the
// resume tests depend on that.
const std::string map_path = "/maps/t.map";

// Disks are numbered in the order they are added: the first answers as drive 80h, the second as
// 81h. Tests that look at request logs, identities or reports therefore add the source before the
// target.
struct CopyTest : ::testing::Test {
    void SetUp() override
    {
        set_program_name("velqor-copy");
        sim_reset();
        // 1 MiB is 2048 sectors of 512 bytes. The tests that stop a copy after a number of
        // requests, or look for sector 4096 as the third span, hold for this size alone.
        sim.span_bytes = 1u << 20;
        // References to the disks stay good while more are added.
        sim.disks.reserve(8);
    }

    // A disk at `path` whose sector s holds bytes of (s * 7 + seed).
    SimDisk& disk(const std::string& path, uint64_t sectors, uint8_t seed)
    {
        SimDisk& d = sim_add_disk(sectors);
        d.data.resize(size_t(sectors) * 512);
        // The byte wraps at 256, and as 7 is odd, 256 neighbouring sectors all hold different
        // bytes. Seeds 1 and 200 differ in each sector, so a write that never arrived shows. With
        // seed 1, sector 73 holds zeros (73 * 7 + 1 = 512), as does each 256th after it: do not
        // pick those as unreadable, for the zeros written in their place would not count as a
        // difference.
        for (uint64_t s = 0; s < sectors; ++s) std::memset(&d.data[size_t(s) * 512], uint8_t(s * 7 + seed), 512);
        // The path gets the index of the disk just added, so this has to follow sim_add_disk.
        sim.tool.disk_paths[path] = int(sim.disks.size()) - 1;
        return d;
    }

    // Runs the copier's own entry point in this process and returns its exit status. Disks, files,
    // the request log and any planned stop outlive the call, so a test can run a copy and then
    // resume it.
    int run(std::vector<std::string> args)
    {
        // Both texts start empty, so a test that runs the copier several times compares what the
        // latest run printed.
        sim.tool.out.clear();
        sim.tool.err.clear();
        args.insert(args.begin(), "velqor-copy");
        // The pointers are taken after the program's name is inserted, since the insertion may
        // move the strings; args then keeps them alive until copy_main returns.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return copy_main(int(argv.size()), argv.data());
    }

    // Sectors where the two disks differ, among the first `sectors`.
    static std::vector<uint64_t> differing(const SimDisk& a, const SimDisk& b, uint64_t sectors)
    {
        // Collects in ascending order, which the callers' expected lists must match. Both disks
        // need at least `sectors` sectors of data; a larger target's extra ones are not looked at.
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < sectors; ++s)
            if (std::memcmp(&a.data[size_t(s) * 512], &b.data[size_t(s) * 512], 512) != 0) out.push_back(s);
        return out;
    }

    static bool zeros(const SimDisk& d, uint64_t s)
    {
        for (size_t k = 0; k < 512; ++k)
            if (d.data[size_t(s) * 512 + k]) return false;
        return true;
    }
};

// One copy from a 10000-sector source, with the faults planted before it starts. The three fault
// lists must not share a sector: the test joins them without removing duplicates.
struct DiskCase {
    // Also becomes part of the test's name, where googletest takes letters, digits and
    // underscores.
    const char* name;
    uint64_t target_sectors;
    std::vector<uint64_t> unreadable;   // of the source
    std::vector<uint64_t> unwritable;   // of the target
    std::vector<uint64_t> dropped;      // target sectors that keep nothing written
    // 0 for an exact copy, 1 for one that ended with differences, 2 for one refused before
    // anything was written.
    int status;
    // The whole of standard output, compared exactly; empty when the copy is refused.
    const char* lines;
};

// googletest finds this by the parameter's type and prints the case's name in place of its raw
// bytes; it has to stay in the namespace of the type.
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// CopyTest is already a googletest fixture, so the parameter comes in through the interface class;
// TestWithParam would bring in a second Test base.
struct CopyDisks : CopyTest, ::testing::WithParamInterface<DiskCase> {};

TEST_P(CopyDisks, CopiesListsAndVerifies)
{
    const DiskCase& c = GetParam();
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", c.target_sectors, 200);
    // The code planted here makes the simulated disk fail reads of the sector as well as checks of
    // it.
    for (uint64_t n : c.unreadable) s.bad_verify[n] = 0x10;
    for (uint64_t n : c.unwritable) t.bad_write[n] = 0xCC;
    // Such a write reports success, so the comparison after the copy is what finds it: the case
    // below expects 0 not written but 2 differ.
    for (uint64_t n : c.dropped) t.dropped_writes.insert(n);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path}), c.status) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, c.lines) << sim.tool.err;
    // A refused target is a sector short, and comparing all 10000 sectors would run past the end
    // of its data.
    if (c.status == 2) return;
    // What could be read is on the target; what could not is zeros there.
    std::vector<uint64_t> expected = c.unreadable;
    expected.insert(expected.end(), c.unwritable.begin(), c.unwritable.end());
    expected.insert(expected.end(), c.dropped.begin(), c.dropped.end());
    // differing() returns ascending sectors, while the joined lists are ascending only within each
    // kind of fault.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(differing(s, t, source_sectors), expected);
    // A difference alone would also fit a sector left with its old contents; the zeros show that
    // it was written over.
    for (uint64_t n : c.unreadable) EXPECT_TRUE(zeros(t, n)) << n;
}

// The counts overlap by design. Unreadable sectors still count among the 10000 copied and are not
// counted as differing, since the target holds the zeros meant for it. A failed write counts
// twice, as not written and as differing. Neighbouring sectors are printed as one range, so 100,
// 101, 102 and 9999 read "100-102, 9999".
INSTANTIATE_TEST_SUITE_P(
    Copy, CopyDisks,
    ::testing::Values(
        DiskCase{"exact", source_sectors, {}, {}, {}, 0,
                 "verdict: exact; 10000 of 10000 sectors copied, 0 unreadable, 0 not written, 0 differ\n"},
        DiskCase{"larger_target", source_sectors + 100, {}, {}, {}, 0,
                 "verdict: exact; 10000 of 10000 sectors copied, 0 unreadable, 0 not written, 0 differ\n"},
        DiskCase{"unreadable_source_sectors", source_sectors, {100, 101, 102, 9999}, {}, {}, 1,
                 "unreadable sectors of s (written as zeros): 100-102, 9999\n"
                 "verdict: differs; 10000 of 10000 sectors copied, 4 unreadable, 0 not written, 0 differ\n"},
        DiskCase{"failing_target_sectors", source_sectors, {}, {2048, 2049}, {}, 1,
                 "sectors of t that could not be written: 2048-2049\n"
                 "differing sectors after the copy: 2048-2049\n"
                 "verdict: differs; 10000 of 10000 sectors copied, 0 unreadable, 2 not written, 2 differ\n"},
        DiskCase{"writes_the_target_drops", source_sectors, {}, {}, {5, 7000}, 1,
                 "differing sectors after the copy: 5, 7000\n"
                 "verdict: differs; 10000 of 10000 sectors copied, 0 unreadable, 0 not written, 2 differ\n"},
        DiskCase{"smaller_target", source_sectors - 1, {}, {}, {}, 2, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// One sector too few is enough for a refusal, and --yes does not override it. The full comparison
// of the target's bytes shows that the size is checked before the first write.
TEST_F(CopyTest, ASmallerTargetIsRefusedUntouched)
{
    disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors - 1, 200);
    std::vector<uint8_t> before = t.data;
    EXPECT_EQ(run({"s", "t", "--yes"}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-copy: t: smaller than the source (9999 of 10000 sectors)\n");
    EXPECT_EQ(t.data, before);
}

// No disk is registered under new.img, so the copier has to create it, and it appears as the
// second simulated disk with exactly the source's sector count.
TEST_F(CopyTest, AMissingImageIsMadeAtTheSourcesSize)
{
    SimDisk& s = disk("s", source_sectors, 3);
    EXPECT_EQ(run({"s", "new.img", "--yes", "--no-verify", "--map", map_path}), 0) << sim.tool.err;
    // An assertion that ends the test, because the next lines index the second disk.
    ASSERT_EQ(sim.disks.size(), 2u);
    EXPECT_EQ(sim.disks[1].sectors, source_sectors);
    EXPECT_TRUE(differing(s, sim.disks[1], source_sectors).empty());
    EXPECT_NE(sim.tool.out.find("not verified"), std::string::npos) << sim.tool.out;
}

// Three runs over the same disks: no terminal, a wrong answer, then the right one. The target must
// still hold its first bytes after the second run and have changed after the third.
TEST_F(CopyTest, WithoutYesItAsksOnATerminalAndRefusesWithoutOne)
{
    disk("s", source_sectors, 1);
    SimDisk& t = disk("/dev/t", source_sectors, 200);
    std::vector<uint8_t> before = t.data;

    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 2);
    EXPECT_NE(sim.tool.err.find("standard input is not a terminal: nothing written"), std::string::npos);

    sim.tool.input_terminal = true;
    // An answer that merely begins with the right word is refused: the match has to be exact.
    sim.tool.input_lines = {"tt"};
    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 2);
    EXPECT_NE(sim.tool.err.find("Type the target's file name, t, to go on: "), std::string::npos) << sim.tool.err;
    EXPECT_NE(sim.tool.err.find("not confirmed: nothing written"), std::string::npos);
    EXPECT_EQ(t.data, before);

    sim.tool.input_lines = {"t"};
    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 0) << sim.tool.err;
    EXPECT_NE(t.data, before);
}

// Blanks around the serial are dropped before the last four characters are taken; otherwise the
// padding in the first example would give four blanks. A serial shorter than four is used whole,
// and an empty one falls back to the file name of the path.
TEST(CopyConfirm, TheWordIsTheSerialsLastFourCharacters)
{
    EXPECT_EQ(confirmation_word("  WD-WCC4E1234567    ", "/dev/sdb"), "4567");
    EXPECT_EQ(confirmation_word("AB1", "/dev/sdb"), "AB1");
    EXPECT_EQ(confirmation_word("", "/srv/images/disk.img"), "disk.img");
}

// Runs the copy three times: once whole to learn where the wanted request falls, once stopped
// there, and once resumed. The disks have to be the same at the start of the first two runs for
// the request found to be the right one.
TEST_F(CopyTest, AStoppedCopyResumesFromItsMapWithoutReadingAgain)
{
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    s.bad_verify[150] = 0x10;
    // The signal comes once the third span of the source has been read:
    // where that is in the request log, a first copy tells.
    std::vector<uint8_t> blank = t.data;
    // Status 1 although the run completes, because sector 150 cannot be read.
    ASSERT_EQ(run({"s", "t", "--yes", "--no-verify", "--map", map_path}), 1);
    // Stays -1 when the loop finds no such request.
    long third = -1;
    // Looks for the first span read from drive 80h, the source, at sector 4096: spans begin at 0,
    // 2048 and 4096. The position is searched for, not written as a number, because the bad sector
    // in the first span can add requests of its own.
    for (size_t i = 0; i < sim.log.size() && third < 0; ++i)
        if (sim.log[i].span_function == 0x42 && sim.log[i].in.dx == 0x80 && sim.log[i].span_lba == 4096) third = long(i);
    ASSERT_GT(third, 0);
    // Puts the target's old bytes back, so that what the first run copied cannot pass for the work
    // of the stopped and resumed runs.
    t.data = blank;
    sim.log.clear();
    // `third` is an index from 0 and this is a count, so one is added to let the read itself
    // finish before the signal.
    sim.tool.stop_after_requests = third + 1;
    // 128 plus the signal's number, the shell's convention; 15 is SIGTERM.
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path}), 128 + 15);
    EXPECT_NE(sim.tool.err.find("go on with --resume"), std::string::npos) << sim.tool.err;
    std::string text(sim.files[map_path].data.begin(), sim.files[map_path].data.end());
    CopyMap map;
    ASSERT_TRUE(parse_map(text, map)) << text;
    // Strictly between nothing and everything: at either end the resume would have no copied part
    // to skip or no rest to copy.
    ASSERT_GT(map.copied, 0u);
    ASSERT_LT(map.copied, source_sectors);
    EXPECT_EQ(ranges_text(map.unreadable), "150");

    sim.tool.stop_after_requests = -1;
    // The loop below must see the resumed run's requests and none from the stopped one.
    sim.log.clear();
    // Sector 150 lies below the point reached and is not copied again, yet the status is still 1
    // and the output names it: that knowledge comes from the map.
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume", "--no-verify"}), 1) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, "unreadable sectors of s (written as zeros): 150\n"
                            "verdict: differs; 10000 of 10000 sectors copied, 1 unreadable, 0 not written, "
                            "not verified\n");
    // Below where the map stopped only the samples are read, sector by sector.
    int samples = 0;
    for (const SimRequest& r : sim.log) {
        // Skips writes, requests to the target and reads of the part still to be copied; what is
        // left are source reads below the map's mark, which must be single sectors.
        if (r.span_function != 0x42 || r.in.dx != 0x80 || r.span_lba >= map.copied) continue;
        EXPECT_EQ(r.span_count, 1u) << r.span_lba;
        ++samples;
    }
    EXPECT_LE(samples, 16);
    // The target has to be complete across both runs, with no gap where the first stopped and the
    // second went on.
    EXPECT_EQ(differing(s, t, source_sectors), std::vector<uint64_t>{150});
}

// Each step leaves what the next needs: first there is no map, then a finished copy writes one for
// s to t, which is refused for target u, and last its bytes are replaced by something that is no
// map.
TEST_F(CopyTest, ResumeRefusesAMissingOrForeignMap)
{
    disk("s", source_sectors, 1);
    disk("t", source_sectors, 200);
    disk("u", source_sectors, 200);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume"}), 2);
    EXPECT_NE(sim.tool.err.find("no map /maps/t.map"), std::string::npos) << sim.tool.err;
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path}), 0);
    EXPECT_EQ(run({"s", "u", "--yes", "--map", map_path, "--resume"}), 2);
    EXPECT_NE(sim.tool.err.find("is of another copy"), std::string::npos) << sim.tool.err;
    sim.files[map_path].data.assign({'x', '\n'});
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume"}), 2);
    EXPECT_NE(sim.tool.err.find("is not a map"), std::string::npos) << sim.tool.err;
}

// Compares maps by their text, so a field that was lost or changed in reading shows up when the
// map is written again.
TEST(CopyMap, ReadsBackWhatItWrites)
{
    CopyMap m;
    m.source = "/dev/sdb";
    m.target = "t.img";
    m.sectors = 1000;
    m.sector_bytes = 4096;
    m.copied = 640;
    add_sectors(m.unreadable, 100, 3);
    add_sector(m.unreadable, 500);
    add_sector(m.write_errors, 7);
    CopyMap back;
    ASSERT_TRUE(parse_map(map_text(m), back));
    EXPECT_EQ(map_text(back), map_text(m));
    std::string text = map_text(m);
    // Losing just the last character makes the text unreadable as a map, so a file cut short is
    // refused and not taken for a shorter list.
    EXPECT_FALSE(parse_map(text.substr(0, text.size() - 1), back));
    EXPECT_EQ(default_map_path("/opt/velqor/velqor-copy", "/dev/sdc"), "/opt/velqor/sdc.map");
    // The map goes into the program's directory under the target's file name. The directories
    // before the name are dropped, then the characters $, ( and ): "../x/$(rm).img" becomes
    // "rm.img", plus ".map".
    EXPECT_EQ(default_map_path("/opt/velqor/velqor-copy", "../x/$(rm).img"), "/opt/velqor/rm.img.map");
}

// The first argument of read_copy_options has to equal the length of the array beside it, the
// program's name included.
TEST(CopyOptions, NeedsASourceAndATarget)
{
    const char* one[] = {"velqor-copy", "s"};
    EXPECT_EQ(read_copy_options(2, one).ask, CopyOptions::refused);
    const char* unknown[] = {"velqor-copy", "s", "t", "--force"};
    EXPECT_EQ(read_copy_options(4, unknown).error, "unknown option '--force'; try velqor-copy --help");
    // Mixes the forms on purpose: a value joined with =, a short option, and options both before
    // and after the two paths.
    const char* full[] = {"velqor-copy", "--map=m", "s", "t", "-y", "--no-verify", "--resume"};
    CopyOptions o = read_copy_options(7, full);
    EXPECT_EQ(o.ask, CopyOptions::run);
    EXPECT_TRUE(o.yes && o.resume && !o.verify);
    EXPECT_EQ(o.map, "m");
}

}

namespace {

// The lines of a CR LF text, without their ends.
std::vector<std::string> report_lines(const std::string& path)
{
    // A missing file reads as an empty one here and gives no lines, so callers check the number of
    // lines before they index them.
    std::string text(sim.files[path].data.begin(), sim.files[path].data.end());
    std::vector<std::string> lines;
    // Text after the last CR LF is not returned: "a\r\nb" gives the single line "a". Stepping by
    // two passes over both characters of the line end.
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Three faulty sectors give four errors: 100 fails to read, 300 fails to write and then differs in
// the comparison, and 4000 differs because its write was dropped.
TEST_F(CopyTest, TheMirrorReportListsReadWriteAndVerifyErrors)
{
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    s.bad_verify[100] = 0x10;
    t.bad_write[300] = 0xCC;
    t.dropped_writes.insert(4000);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--report"}), 1) << sim.tool.err;
    std::vector<std::string> lines = report_lines("/sim/bin/MIRROR.RPT");
    // Ends the test before the fixed indexes up to 34 and the last seven lines are used on a
    // report that is too short.
    ASSERT_GE(lines.size(), 40u) << sim.tool.err;
    EXPECT_EQ(lines[0], "Drive Mirror Report");
    EXPECT_EQ(lines[4], "The Source Drive 80h");
    EXPECT_EQ(lines[17], "Finishing Position:");
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix; the rest of the line is left open.
    EXPECT_EQ(lines[18].rfind("LBA: 10000, Cyl:", 0), 0u) << lines[18];
    EXPECT_EQ(lines[20], "The Destination Drive 81h");
    EXPECT_NE(lines[34].find(", Hd:"), std::string::npos);
    EXPECT_NE(lines[34].find(" , Sec:"), std::string::npos) << lines[34];
    // The count, two lines not checked here, and one row for each of the four errors.
    std::vector<std::string> tail(lines.end() - 7, lines.end());
    EXPECT_EQ(tail[0], "4 errors found:");
    EXPECT_EQ(tail[3].substr(0, 10), "100       ");
    // 14 is the length of the expected ending; the write and verify endings below take 15 and 16.
    EXPECT_EQ(tail[3].substr(tail[3].size() - 14), "  - Read error");
    EXPECT_EQ(tail[4].substr(0, 10), "300       ");
    EXPECT_EQ(tail[4].substr(tail[4].size() - 15), "  - Write error");
    // The write that failed differs after the copy too, as does the one dropped.
    EXPECT_EQ(tail[5].substr(0, 10), "300       ");
    EXPECT_EQ(tail[6].substr(0, 10), "4000      ");
    EXPECT_EQ(tail[6].substr(tail[6].size() - 16), "  - Verify error");
}

// A source's sector 0 that cannot be read is a read error of CHS sector 1;
// with more failures than the list holds, the listed ones are the disk's
// first, of whichever side; the finishing positions are the disk's end.
TEST_F(CopyTest, TheMirrorReportListsInDiskOrderFromSectorZero)
{
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    for (uint64_t lba : {0, 100, 101, 102}) s.bad_verify[lba] = 0x10;
    // These 2999 sectors include 100 to 102, which are also unreadable. Even the zeros meant for
    // them never arrive, so they are errors of both kinds.
    for (uint64_t lba = 1; lba < 3000; ++lba) t.dropped_writes.insert(lba);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--report"}), 1) << sim.tool.err;
    std::vector<std::string> lines = report_lines("/sim/bin/MIRROR.RPT");
    // The list stops at 2048 rows, and the count stands four lines above the first of them.
    ASSERT_GE(lines.size(), 2048u + 4);
    EXPECT_EQ(lines[18].rfind("LBA: 10000, Cyl:", 0), 0u) << lines[18];
    EXPECT_EQ(lines[34].rfind("LBA: 10000, Cyl:", 0), 0u) << lines[34];
    std::vector<std::string> table(lines.end() - 2048, lines.end());
    // 4 read errors and 2999 verify errors: the count covers them all, not just the 2048 listed.
    // It stands one line further above the rows than in the short report of the test before.
    EXPECT_EQ(*(lines.end() - 2048 - 4), "3003 errors found:");
    EXPECT_EQ(table[0], "0          0         0     1      - Read error");
    std::vector<uint64_t> reads;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            // std::stoull reads the number at the start of the row and stops at the blank after
            // it. Equal neighbours are allowed, as sector 100 has both a read and a verify error.
            ASSERT_LE(std::stoull(table[i - 1]), std::stoull(table[i])) << table[i];
        }
        if (table[i].find("  - Read error") != std::string::npos) reads.push_back(std::stoull(table[i]));
    }
    // All four read errors must survive the cut: in disk order the 2048 rows hold them and the
    // verify errors of sectors 1 to 2044.
    EXPECT_EQ(reads, (std::vector<uint64_t>{0, 100, 101, 102}));
}

}

namespace {

struct MirrorSetCase {
    const char* name;
    std::vector<uint64_t> unreadable;
    // When false the copy runs with --no-verify; the verdict stays EXACT, but the certificate has
    // to say that the target was not read back.
    bool compare;
    int status;
    const char* verdict;
};

void PrintTo(const MirrorSetCase& c, std::ostream* os) { *os << c.name; }

struct MirrorSet : CopyTest, ::testing::WithParamInterface<MirrorSetCase> {};

// Searches section headings and the values of their lines, for a piece anywhere within them.
bool says(const Certificate& c, const std::string& piece)
{
    for (const CertificateSection& s : c.sections) {
        if (s.heading.find(piece) != std::string::npos) return true;
        for (const CertificateLine& l : s.lines)
            if (l.value.find(piece) != std::string::npos) return true;
    }
    return false;
}

// Checks that the certificate, the record and the report copy share one stem and agree with one
// another, so that each can be traced to the other two.
TEST_P(MirrorSet, LeavesOneSetNamedAfterTheTarget)
{
    const MirrorSetCase& c = GetParam();
    SimDisk& s = disk("s", source_sectors, 1);
    disk("t", source_sectors, 200);
    for (uint64_t lba : c.unreadable) s.bad_verify[lba] = 0x10;
    std::vector<std::string> args = {"s", "t", "--yes", "--map", map_path, "--report"};
    if (!c.compare) args.push_back("--no-verify");
    EXPECT_EQ(run(args), c.status) << sim.tool.err;

    ASSERT_EQ(sim.certificates.size(), 1u);
    std::string path = sim.certificates.begin()->first;
    // Takes off the certificate's four-character ending; the report copy and the record are then
    // looked up under the same stem.
    std::string stem = path.substr(0, path.size() - 4);
    ASSERT_EQ(stem.rfind("/sim/bin/MIRROR-", 0), 0u) << stem;
    // 81h is the target's drive number: the set is named after the disk that was written, not the
    // source.
    EXPECT_NE(stem.find("-81h"), std::string::npos) << stem;
    const auto& file = sim.files["/sim/bin/MIRROR.RPT"].data;
    // The report exists twice, under its fixed name and in the set, and the two must match byte
    // for byte.
    EXPECT_EQ(sim.reports[stem + ".RPT"], std::string(file.begin(), file.end()));

    const Certificate& cert = sim.certificates[path];
    const SessionRecord& rec = sim.records[stem + ".json"];
    EXPECT_EQ(cert.title, "Certificate of Disk Copy");
    EXPECT_EQ(cert.verdict, c.verdict);
    EXPECT_EQ(rec.verdict, c.verdict);
    EXPECT_EQ(rec.id, cert.id);
    EXPECT_EQ(rec.kind, "mirror");
    EXPECT_EQ(rec.bios_drive, "81h");
    EXPECT_EQ(rec.source_bios_drive, "80h");
    // The record's hash is taken over the report as stored in the set, so changing the report's
    // text without the record would break the pair.
    EXPECT_EQ(rec.report_sha256, sha256_hex(sim.reports[stem + ".RPT"]));
    EXPECT_TRUE(rec.nist_category.empty());
    EXPECT_TRUE(says(cert, "Source disk"));
    EXPECT_TRUE(says(cert, "Target disk"));
    // Compares two truth values, so the sentence must be there when sectors were unreadable and
    // absent when none were.
    EXPECT_EQ(says(cert, "Source sectors unreadable, written as zeros"), !c.unreadable.empty());
    EXPECT_EQ(says(cert, "not read back"), !c.compare);
    // The record keeps ranges: sectors 100, 101 and 102 make one entry.
    EXPECT_EQ(rec.unreadable.size(), c.unreadable.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorSet,
                         ::testing::Values(MirrorSetCase{"exact", {}, true, 0, "EXACT"},
                                           MirrorSetCase{"exact_not_compared", {}, false, 0, "EXACT"},
                                           MirrorSetCase{"unreadable", {100, 101, 102}, true, 1, "DIFFERS"}),
                         [](const ::testing::TestParamInfo<MirrorSetCase>& i) { return std::string(i.param.name); });

// The copy itself succeeded, so the status stays 0 and the plain report remains. The certificate,
// the record and the report copy come together or not at all, and the message says which are
// absent.
TEST_F(CopyTest, AMirrorSetThatCannotBeWrittenLeavesNoneOfIt)
{
    disk("s", source_sectors, 1);
    disk("t", source_sectors, 200);
    sim.documents_fail = true;
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--report"}), 0);
    EXPECT_TRUE(sim.certificates.empty());
    EXPECT_TRUE(sim.reports.empty());
    EXPECT_TRUE(sim.records.empty());
    EXPECT_TRUE(sim.files.count("/sim/bin/MIRROR.RPT"));
    EXPECT_NE(sim.tool.err.find("not its certificate and record"), std::string::npos) << sim.tool.err;
}

}

namespace {

// What may be at the map's path: only nothing, or a map of this very copy,
// is written over; everything else is refused with the file as it was.
struct MapPathCase {
    const char* name;
    const char* map;            // the --map path
    bool resume;
    const char* line;           // on stderr; empty: the copy runs
};

void PrintTo(const MapPathCase& c, std::ostream* os) { *os << c.name; }

struct MapPaths : CopyTest, ::testing::WithParamInterface<MapPathCase> {};

// Puts files of several kinds in place and then offers one path as the map. Either the copy runs
// and leaves a readable map there, or it ends with status 2 and the target and all the files hold
// the bytes they had before.
TEST_P(MapPaths, OnlyAMapOfThisCopyIsReplaced)
{
    const MapPathCase& c = GetParam();
    disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    disk("u", source_sectors, 200);
    std::vector<uint8_t> before = t.data;
    // The text given for a path is the wording the refusal uses: "is a FIFO, not a map".
    sim.tool.other_paths["/maps/fifo"] = "a FIFO";
    sim.tool.other_paths["/dev/zero"] = "a character device";
    auto text = [](const std::string& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); };
    sim.files["/maps/notes.txt"].data = text("kept\n");
    sim.files["/maps/other.map"].data = text("velqor-copy map 2\nsource s\ntarget u\n");
    // An old format, but with this copy's source and target: enough to be replaced by a new copy,
    // not enough to resume from.
    sim.files["/maps/this.map"].data = text("velqor-copy map 1\nsource s\ntarget t\n");
    // Past the most a map of 10000 sectors can take.
    sim.files["/maps/huge.map"].data.assign(size_t(map_size_limit(source_sectors)) + 1, 'x');
    // Taken after the files are placed and before the run, so the last loop can compare each of
    // them with what it was.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& [path, f] : sim.files) files[path] = f.data;

    std::vector<std::string> args{"s", "t", "--yes", "--map", c.map};
    if (c.resume) args.push_back("--resume");
    int status = run(args);
    // An empty expected line marks the cases in which the copy goes ahead.
    if (*c.line == 0) {
        EXPECT_EQ(status, 0) << sim.tool.err;
        CopyMap map;
        std::string written(sim.files[c.map].data.begin(), sim.files[c.map].data.end());
        EXPECT_TRUE(parse_map(written, map)) << written;
        return;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(sim.tool.err, "velqor-copy: " + std::string(c.line) + "\n");
    EXPECT_EQ(t.data, before);
    for (const auto& [path, data] : files) EXPECT_EQ(sim.files[path].data, data) << path;
}

// The two devices are refused by kind, which matters for /dev/zero, since reading it would never
// reach an end. The size in the message is the limit itself, 260575 for 10000 sectors; the file is
// one byte longer.
INSTANTIATE_TEST_SUITE_P(
    Copy, MapPaths,
    ::testing::Values(
        MapPathCase{"nothing_there", "/maps/new.map", false, ""},
        MapPathCase{"an_older_map_of_this_copy", "/maps/this.map", false, ""},
        MapPathCase{"the_source", "s", false, "the map s is the source of the copy: nothing written"},
        MapPathCase{"the_target", "t", false, "the map t is the target of the copy: nothing written"},
        MapPathCase{"a_fifo", "/maps/fifo", false, "the map /maps/fifo is a FIFO, not a map: nothing written"},
        MapPathCase{"a_device_to_resume_from", "/dev/zero", true,
                    "the map /dev/zero is a character device, not a map: nothing written"},
        MapPathCase{"another_file", "/maps/notes.txt", false,
                    "/maps/notes.txt is not a map of this copy and is left as it is: name another with --map"},
        MapPathCase{"a_map_of_another_copy", "/maps/other.map", false,
                    "/maps/other.map is not a map of this copy and is left as it is: name another with --map"},
        MapPathCase{"too_large_to_resume_from", "/maps/huge.map", true,
                    "the map /maps/huge.map cannot be read: larger than 260575 bytes: nothing written"},
        MapPathCase{"an_older_map_to_resume_from", "/maps/this.map", true,
                    "--resume: /maps/this.map is not a map of velqor-copy"}),
    [](const auto& p) { return std::string(p.param.name); });

// Builds the largest map on purpose and checks it against map_size_limit, which is also what a
// file is refused by when it is read. If the map's format grows, the limit has to grow with it, or
// the copier could refuse its own map.
TEST(CopyMap, ItsLimitHoldsTheLongestMapACopyCanWrite)
{
    // Every other sector unreadable, unwritten and differing.
    CopyMap m;
    m.source = m.target = std::string(4096, 'p');
    // With an odd count the even sectors number one more than the odd ones: 0 to 99998 gives 50000
    // separate entries in each list.
    m.sectors = m.copied = 99999;
    m.sector_bytes = 512;
    m.identified = true;
    // The largest values take the most digits in the text.
    m.source_disk = m.target_disk = ToolDiskIdentity{true, UINT64_MAX, UINT64_MAX, UINT64_MAX, INT64_MAX};
    // Steps by two because neighbouring sectors would join into one range and shorten the text.
    for (uint64_t s = 0; s < m.sectors; s += 2) {
        add_sector(m.unreadable, s);
        add_sector(m.write_errors, s);
        add_sector(m.differ, s);
    }
    for (uint64_t s = 0; s < 8; ++s) m.samples.push_back({s * 1000, std::string(64, 'a'), std::string(64, 'b')});
    std::string text = map_text(m);
    EXPECT_LE(text.size(), map_size_limit(m.sectors));
    CopyMap back;
    ASSERT_TRUE(parse_map(text, back));
    EXPECT_EQ(map_text(back), text);
}

// A resume goes on only from a map of these very disks, read again where
// the map sampled them.
enum class Change { target_made_again, source_modified, source_sector, target_sector, target_unreadable, older_map };

struct ResumeCase {
    const char* name;
    Change change;
    const char* line;
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

struct Resumes : CopyTest, ::testing::WithParamInterface<ResumeCase> {};

// Makes a complete copy, changes one thing, and expects the resume to refuse before it writes to
// the target or prints a verdict.
TEST_P(Resumes, RefusesDisksThatAreNotTheMapsAnyMore)
{
    const ResumeCase& c = GetParam();
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    ASSERT_EQ(run({"s", "t", "--yes", "--map", map_path, "--no-verify"}), 0) << sim.tool.err;
    // A map in the first format, finished and well formed, but without the disks' identities and
    // samples.
    std::string older = "velqor-copy map 1\nsource s\ntarget t\nsectors 10000\nsector-bytes 512\n"
                        "copied 10000\nverified yes\nunreadable \nwrite-errors \ndiffer \n";
    switch (c.change) {
    // The target's last value changes here too, but a different device or inode is what gets
    // reported.
    case Change::target_made_again: sim.tool.identities[0x81] = {true, 1, 77, source_sectors * 512, 5}; break;
    // Here the device, inode and size still agree, so the refusal speaks of a modification.
    case Change::source_modified: sim.tool.identities[0x80] = {true, 1, 1, source_sectors * 512, 5}; break;
    // Flips a single bit. Sectors 0 and 9999 are used because the map samples them; a change in a
    // sector it did not sample would not be noticed this way.
    case Change::source_sector: s.data[0] ^= 1; break;
    case Change::target_sector: t.data[(source_sectors - 1) * 512] ^= 1; break;
    case Change::target_unreadable: t.bad_verify[0] = 0x10; break;
    case Change::older_map: sim.files[map_path].data.assign(older.begin(), older.end()); break;
    }
    // Copied after the change is made, so that the change itself does not count as a write by the
    // resumed run.
    std::vector<uint8_t> before = t.data;
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume", "--no-verify"}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-copy: --resume: " + std::string(c.line) + "\n");
    EXPECT_EQ(sim.tool.out, "");
    EXPECT_EQ(t.data, before);
}

INSTANTIATE_TEST_SUITE_P(
    Copy, Resumes,
    ::testing::Values(
        ResumeCase{"target_made_again", Change::target_made_again,
                   "the target t is not the disk the map /maps/t.map was written for: another device or inode than "
                   "the map's"},
        ResumeCase{"source_file_modified", Change::source_modified,
                   "the source s is not the disk the map /maps/t.map was written for: modified since the map was "
                   "written"},
        ResumeCase{"source_sector_changed", Change::source_sector,
                   "the disks are not those the map /maps/t.map was written for: sector 0 of the source is not what "
                   "it was when the map was written"},
        ResumeCase{"target_sector_changed", Change::target_sector,
                   "the disks are not those the map /maps/t.map was written for: sector 9999 of the target is not "
                   "what it was when the map was written"},
        ResumeCase{"target_sector_unreadable", Change::target_unreadable,
                   "the disks are not those the map /maps/t.map was written for: sector 0 of the target can no "
                   "longer be read"},
        ResumeCase{"map_without_the_disks_facts", Change::older_map,
                   "the map /maps/t.map does not say what identifies the two disks (a map of an older velqor-copy): "
                   "copy again without --resume"}),
    [](const auto& p) { return std::string(p.param.name); });

// The first run compares and finds no difference, but a resume with --no-verify must still print
// "not verified": the line speaks for this run, not for the one that wrote the map. Without that
// option the comparison runs again and its count is printed.
TEST_F(CopyTest, AResumeOfAFinishedCopyClaimsNoComparisonItDidNotRun)
{
    disk("s", source_sectors, 1);
    disk("t", source_sectors, 200);
    ASSERT_EQ(run({"s", "t", "--yes", "--map", map_path}), 0) << sim.tool.err;
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume", "--no-verify"}), 0) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, "verdict: exact; 10000 of 10000 sectors copied, 0 unreadable, 0 not written, not verified\n");
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume"}), 0) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, "verdict: exact; 10000 of 10000 sectors copied, 0 unreadable, 0 not written, 0 differ\n");
}

// The last line says what the certificate and the record say.
struct VerdictCase {
    const char* name;
    long stop_after_requests;   // -1: no signal
    uint64_t copied;            // sectors copied when it ended
    // Adds --no-verify, after which the last line must not end in a count of differing sectors.
    bool no_verify;
    std::vector<uint64_t> unreadable;
    int status;
    const char* verdict;        // the documents' word
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

struct Verdicts : CopyTest, ::testing::WithParamInterface<VerdictCase> {};

// Takes the verdict from the certificate, checks the record against it, and then looks for the
// same word in lower case on the last line of output.
TEST_P(Verdicts, TheLastLineUsesTheDocumentsWord)
{
    const VerdictCase& c = GetParam();
    SimDisk& s = disk("s", source_sectors, 1);
    disk("t", source_sectors, 200);
    for (uint64_t lba : c.unreadable) s.bad_verify[lba] = 0x10;
    sim.tool.stop_after_requests = c.stop_after_requests;
    std::vector<std::string> args{"s", "t", "--yes", "--map", map_path, "--report"};
    if (c.no_verify) args.push_back("--no-verify");
    EXPECT_EQ(run(args), c.status) << sim.tool.err;
    // Stopped copies are held to this too: they leave one certificate, with the verdict
    // INCOMPLETE.
    ASSERT_EQ(sim.certificates.size(), 1u);
    std::string word = sim.last_certificate.verdict;
    EXPECT_EQ(word, c.verdict);
    EXPECT_EQ(sim.last_record.verdict, c.verdict);
    // std::tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string out = sim.tool.out;
    size_t last = out.rfind("verdict: ");
    ASSERT_NE(last, std::string::npos) << out;
    // 9 is the length of "verdict: ", and the 1 takes in the semicolon, so a longer word with the
    // same beginning fails. For EXACT this compares 15 characters, "verdict: exact;".
    EXPECT_EQ(out.substr(last, 9 + word.size() + 1), "verdict: " + word + ";") << out;
    EXPECT_NE(out.find("; " + std::to_string(c.copied) + " of 10000 sectors copied"), std::string::npos) << out;
    // The line ends in "differ" when a comparison ran to its end, so neither a copy without one
    // nor a stopped one may end that way.
    EXPECT_EQ(out.find("differ\n") != std::string::npos, !c.no_verify && c.stop_after_requests < 0) << out;
}

// The stop counts depend on the span size and on the order of requests. A stop after request 8
// leaves two spans copied, 2 * 2048 = 4096 sectors; after request 16 all 10000 are written and the
// comparison has begun. Changing how the copier issues requests means working these numbers out
// again.
INSTANTIATE_TEST_SUITE_P(
    Copy, Verdicts,
    ::testing::Values(VerdictCase{"exact", -1, 10000, false, {}, 0, "EXACT"},
                      VerdictCase{"exact_not_compared", -1, 10000, true, {}, 0, "EXACT"},
                      VerdictCase{"unreadable", -1, 10000, false, {7}, 1, "DIFFERS"},
                      VerdictCase{"stopped_in_the_copy", 8, 4096, false, {}, 128 + 15, "INCOMPLETE"},
                      // 10000 sectors in spans of 2048: 5 reads and 5 writes, then the comparison.
                      VerdictCase{"stopped_in_the_comparison", 16, 10000, false, {}, 128 + 15, "INCOMPLETE"}),
    [](const auto& p) { return std::string(p.param.name); });

// A target that is not there is made only as an image file, and said so.
TEST_F(CopyTest, AMissingTargetIsMadeOnlyOutsideTheDevicesAndSaidSo)
{
    disk("s", source_sectors, 3);
    for (const char* path : {"/dev/sdz", "/sys/block/x", "/proc/x"}) {
        EXPECT_EQ(run({"s", path, "--yes", "--map", map_path}), 2) << path;
        EXPECT_EQ(sim.tool.err.rfind("velqor-copy: " + std::string(path) + ": no such disk (no image is made under /", 0),
                  0u)
            << sim.tool.err;
        // Still the source alone: the refusal comes before any image is made.
        EXPECT_EQ(sim.disks.size(), 1u);
    }
    EXPECT_EQ(run({"s", "new.img", "--yes", "--map", map_path}), 0) << sim.tool.err;
    // 10000 sectors of 512 bytes are 5120000 bytes. The notice is the whole of standard error, and
    // it appears even with --yes.
    EXPECT_EQ(sim.tool.err, "velqor-copy: new.img did not exist: it is a new image of 5120000 bytes, readable by its "
                            "owner only\n");
    sim.tool.input_terminal = true;
    sim.tool.input_lines = {"no"};
    // The image is made before the question is asked, so the notice comes first and the question
    // after it.
    EXPECT_EQ(run({"s", "other.img", "--map", "/maps/o.map"}), 2);
    EXPECT_EQ(sim.tool.err.rfind("velqor-copy: other.img did not exist: it is a new image of 5120000 bytes, readable "
                                 "by its owner only\nvelqor-copy: everything on other.img will be overwritten",
                                 0),
              0u)
        << sim.tool.err;
    // Answering no takes away the image made for this run, so a refused copy leaves no empty file
    // behind.
    EXPECT_FALSE(sim.tool.disk_paths.count("other.img"));
}

// Writing to such a device would overwrite the source through another name. --yes does not lift
// the refusal, and it comes early enough that no map is left either.
TEST_F(CopyTest, ALoopDeviceOverTheSourceIsRefusedUntouched)
{
    disk("s", source_sectors, 1);
    SimDisk& t = disk("/dev/loop3", source_sectors, 200);
    std::vector<uint8_t> before = t.data;
    // The simulated platform reports the overlap as a text, which the copier prints unchanged
    // after the target's path.
    sim.tool.loop_overlap = "it is a loop device over the source s (from byte 1048576)";
    EXPECT_EQ(run({"s", "/dev/loop3", "--yes", "--map", map_path}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-copy: /dev/loop3: it is a loop device over the source s (from byte 1048576)\n");
    EXPECT_EQ(t.data, before);
    EXPECT_FALSE(sim.files.count(map_path));
}

}
