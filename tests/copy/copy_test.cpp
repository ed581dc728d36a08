// The copier over the simulated PC: exact copies, unreadable and failing
// sectors, targets of every size, the question, and a resume from the map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "copy/copy_confirm.h"
#include "copy/copy_map.h"
#include "copy/copy_options.h"
#include "copy/copy_program.h"
#include "platform/documents.h"
#include "platform/sim/sim.h"

namespace {

constexpr uint64_t source_sectors = 10000;
const std::string map_path = "/maps/t.map";

struct CopyTest : ::testing::Test {
    void SetUp() override
    {
        sim_reset();
        sim.span_bytes = 1u << 20;
        // References to the disks stay good while more are added.
        sim.disks.reserve(8);
    }

    // A disk at `path` whose sector s holds bytes of (s * 7 + seed).
    SimDisk& disk(const std::string& path, uint64_t sectors, uint8_t seed)
    {
        SimDisk& d = sim_add_disk(sectors);
        d.data.resize(size_t(sectors) * 512);
        for (uint64_t s = 0; s < sectors; ++s) std::memset(&d.data[size_t(s) * 512], uint8_t(s * 7 + seed), 512);
        sim.tool.disk_paths[path] = int(sim.disks.size()) - 1;
        return d;
    }

    int run(std::vector<std::string> args)
    {
        sim.tool.out.clear();
        sim.tool.err.clear();
        args.insert(args.begin(), "velqor-copy");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return copy_main(int(argv.size()), argv.data());
    }

    // Sectors where the two disks differ, among the first `sectors`.
    static std::vector<uint64_t> differing(const SimDisk& a, const SimDisk& b, uint64_t sectors)
    {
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

struct DiskCase {
    const char* name;
    uint64_t target_sectors;
    std::vector<uint64_t> unreadable;   // of the source
    std::vector<uint64_t> unwritable;   // of the target
    std::vector<uint64_t> dropped;      // target sectors that keep nothing written
    int status;
    const char* lines;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

struct CopyDisks : CopyTest, ::testing::WithParamInterface<DiskCase> {};

TEST_P(CopyDisks, CopiesListsAndVerifies)
{
    const DiskCase& c = GetParam();
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", c.target_sectors, 200);
    for (uint64_t n : c.unreadable) s.bad_verify[n] = 0x10;
    for (uint64_t n : c.unwritable) t.bad_write[n] = 0xCC;
    for (uint64_t n : c.dropped) t.dropped_writes.insert(n);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path}), c.status) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, c.lines) << sim.tool.err;
    if (c.status == 2) return;
    // What could be read is on the target; what could not is zeros there.
    std::vector<uint64_t> expected = c.unreadable;
    expected.insert(expected.end(), c.unwritable.begin(), c.unwritable.end());
    expected.insert(expected.end(), c.dropped.begin(), c.dropped.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(differing(s, t, source_sectors), expected);
    for (uint64_t n : c.unreadable) EXPECT_TRUE(zeros(t, n)) << n;
}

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

TEST_F(CopyTest, ASmallerTargetIsRefusedUntouched)
{
    disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors - 1, 200);
    std::vector<uint8_t> before = t.data;
    EXPECT_EQ(run({"s", "t", "--yes"}), 2);
    EXPECT_EQ(sim.tool.err, "velqor-copy: t: smaller than the source (9999 of 10000 sectors)\n");
    EXPECT_EQ(t.data, before);
}

TEST_F(CopyTest, AMissingImageIsMadeAtTheSourcesSize)
{
    SimDisk& s = disk("s", source_sectors, 3);
    EXPECT_EQ(run({"s", "new.img", "--yes", "--no-verify", "--map", map_path}), 0) << sim.tool.err;
    ASSERT_EQ(sim.disks.size(), 2u);
    EXPECT_EQ(sim.disks[1].sectors, source_sectors);
    EXPECT_TRUE(differing(s, sim.disks[1], source_sectors).empty());
    EXPECT_NE(sim.tool.out.find("not verified"), std::string::npos) << sim.tool.out;
}

TEST_F(CopyTest, WithoutYesItAsksOnATerminalAndRefusesWithoutOne)
{
    disk("s", source_sectors, 1);
    SimDisk& t = disk("/dev/t", source_sectors, 200);
    std::vector<uint8_t> before = t.data;

    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 2);
    EXPECT_NE(sim.tool.err.find("standard input is not a terminal: nothing written"), std::string::npos);

    sim.tool.input_terminal = true;
    sim.tool.input_lines = {"tt"};
    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 2);
    EXPECT_NE(sim.tool.err.find("Type the target's file name, t, to go on: "), std::string::npos) << sim.tool.err;
    EXPECT_NE(sim.tool.err.find("not confirmed: nothing written"), std::string::npos);
    EXPECT_EQ(t.data, before);

    sim.tool.input_lines = {"t"};
    EXPECT_EQ(run({"s", "/dev/t", "--map", map_path}), 0) << sim.tool.err;
    EXPECT_NE(t.data, before);
}

TEST(CopyConfirm, TheWordIsTheSerialsLastFourCharacters)
{
    EXPECT_EQ(confirmation_word("  WD-WCC4E1234567    ", "/dev/sdb"), "4567");
    EXPECT_EQ(confirmation_word("AB1", "/dev/sdb"), "AB1");
    EXPECT_EQ(confirmation_word("", "/srv/images/disk.img"), "disk.img");
}

TEST_F(CopyTest, AStoppedCopyResumesFromItsMapWithoutReadingAgain)
{
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    s.bad_verify[150] = 0x10;
    // The signal comes once the third span of the source has been read:
    // where that is in the request log, a first copy tells.
    std::vector<uint8_t> blank = t.data;
    ASSERT_EQ(run({"s", "t", "--yes", "--no-verify", "--map", map_path}), 1);
    long third = -1;
    for (size_t i = 0; i < sim.log.size() && third < 0; ++i)
        if (sim.log[i].span_function == 0x42 && sim.log[i].in.dx == 0x80 && sim.log[i].span_lba == 4096) third = long(i);
    ASSERT_GT(third, 0);
    t.data = blank;
    sim.log.clear();
    sim.tool.stop_after_requests = third + 1;
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path}), 128 + 15);
    EXPECT_NE(sim.tool.err.find("go on with --resume"), std::string::npos) << sim.tool.err;
    std::string text(sim.files[map_path].data.begin(), sim.files[map_path].data.end());
    CopyMap map;
    ASSERT_TRUE(parse_map(text, map)) << text;
    ASSERT_GT(map.copied, 0u);
    ASSERT_LT(map.copied, source_sectors);
    EXPECT_EQ(ranges_text(map.unreadable), "150");

    sim.tool.stop_after_requests = -1;
    sim.log.clear();
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--resume", "--no-verify"}), 1) << sim.tool.err;
    EXPECT_EQ(sim.tool.out, "unreadable sectors of s (written as zeros): 150\n"
                            "verdict: differs; 10000 of 10000 sectors copied, 1 unreadable, 0 not written, "
                            "not verified\n");
    // Below where the map stopped only the samples are read, sector by sector.
    int samples = 0;
    for (const SimRequest& r : sim.log) {
        if (r.span_function != 0x42 || r.in.dx != 0x80 || r.span_lba >= map.copied) continue;
        EXPECT_EQ(r.span_count, 1u) << r.span_lba;
        ++samples;
    }
    EXPECT_LE(samples, 16);
    EXPECT_EQ(differing(s, t, source_sectors), std::vector<uint64_t>{150});
}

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
    EXPECT_FALSE(parse_map(text.substr(0, text.size() - 1), back));
    EXPECT_EQ(default_map_path("/opt/velqor/velqor-copy", "/dev/sdc"), "/opt/velqor/sdc.map");
    EXPECT_EQ(default_map_path("/opt/velqor/velqor-copy", "../x/$(rm).img"), "/opt/velqor/rm.img.map");
}

TEST(CopyOptions, NeedsASourceAndATarget)
{
    const char* one[] = {"velqor-copy", "s"};
    EXPECT_EQ(read_copy_options(2, one).ask, CopyOptions::refused);
    const char* unknown[] = {"velqor-copy", "s", "t", "--force"};
    EXPECT_EQ(read_copy_options(4, unknown).error, "unknown option '--force'; try velqor-copy --help");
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
    std::string text(sim.files[path].data.begin(), sim.files[path].data.end());
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

TEST_F(CopyTest, TheMirrorReportListsReadWriteAndVerifyErrors)
{
    SimDisk& s = disk("s", source_sectors, 1);
    SimDisk& t = disk("t", source_sectors, 200);
    s.bad_verify[100] = 0x10;
    t.bad_write[300] = 0xCC;
    t.dropped_writes.insert(4000);
    EXPECT_EQ(run({"s", "t", "--yes", "--map", map_path, "--report"}), 1) << sim.tool.err;
    std::vector<std::string> lines = report_lines("/sim/bin/MIRROR.RPT");
    ASSERT_GE(lines.size(), 40u) << sim.tool.err;
    EXPECT_EQ(lines[0], "Drive Mirror Report");
    EXPECT_EQ(lines[4], "The Source Drive 80h");
    EXPECT_EQ(lines[17], "Finishing Position:");
    EXPECT_EQ(lines[18].rfind("LBA: 9999, Cyl:", 0), 0u) << lines[18];
    EXPECT_EQ(lines[20], "The Destination Drive 81h");
    EXPECT_NE(lines[34].find(", Hd:"), std::string::npos);
    EXPECT_NE(lines[34].find(" , Sec:"), std::string::npos) << lines[34];
    std::vector<std::string> tail(lines.end() - 7, lines.end());
    EXPECT_EQ(tail[0], "4 errors found:");
    EXPECT_EQ(tail[3].substr(0, 10), "100       ");
    EXPECT_EQ(tail[3].substr(tail[3].size() - 14), "  - Read error");
    EXPECT_EQ(tail[4].substr(0, 10), "300       ");
    EXPECT_EQ(tail[4].substr(tail[4].size() - 15), "  - Write error");
    // The write that failed differs after the copy too, as does the one dropped.
    EXPECT_EQ(tail[5].substr(0, 10), "300       ");
    EXPECT_EQ(tail[6].substr(0, 10), "4000      ");
    EXPECT_EQ(tail[6].substr(tail[6].size() - 16), "  - Verify error");
}

}

namespace {

struct MirrorSetCase {
    const char* name;
    std::vector<uint64_t> unreadable;
    bool compare;
    int status;
    const char* verdict;
};

void PrintTo(const MirrorSetCase& c, std::ostream* os) { *os << c.name; }

struct MirrorSet : CopyTest, ::testing::WithParamInterface<MirrorSetCase> {};

bool says(const Certificate& c, const std::string& piece)
{
    for (const CertificateSection& s : c.sections) {
        if (s.heading.find(piece) != std::string::npos) return true;
        for (const CertificateLine& l : s.lines)
            if (l.value.find(piece) != std::string::npos) return true;
    }
    return false;
}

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
    std::string stem = path.substr(0, path.size() - 4);
    ASSERT_EQ(stem.rfind("/sim/bin/MIRROR-", 0), 0u) << stem;
    EXPECT_NE(stem.find("-81h"), std::string::npos) << stem;
    const auto& file = sim.files["/sim/bin/MIRROR.RPT"].data;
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
    EXPECT_EQ(rec.report_sha256, sha256_hex(sim.reports[stem + ".RPT"]));
    EXPECT_TRUE(rec.nist_category.empty());
    EXPECT_TRUE(says(cert, "Source disk"));
    EXPECT_TRUE(says(cert, "Target disk"));
    EXPECT_EQ(says(cert, "Source sectors unreadable, written as zeros"), !c.unreadable.empty());
    EXPECT_EQ(says(cert, "not read back"), !c.compare);
    EXPECT_EQ(rec.unreadable.size(), c.unreadable.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorSet,
                         ::testing::Values(MirrorSetCase{"exact", {}, true, 0, "EXACT"},
                                           MirrorSetCase{"exact_not_compared", {}, false, 0, "EXACT"},
                                           MirrorSetCase{"unreadable", {100, 101, 102}, true, 1, "DIFFERS"}),
                         [](const ::testing::TestParamInfo<MirrorSetCase>& i) { return std::string(i.param.name); });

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
