// Whole sessions of the real program over a disk that fails under it: bad
// sectors scattered over the disk, a disk that dies in the middle of a pass,
// one whose cache is lost at the flush, an image on a full file system.
// Each runs on the image the FUSE disk serves and, as root, through a loop
// device over that image; the screen and WIPE.RPT must tell exactly which
// sectors failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>

#include "faults/fault_disk.h"
#include "support/request_log.h"
#include "support/tmux_harness.h"

namespace {

using fault_disk::FaultMount;
using fault_disk::LoopDevice;

// 2 MiB: the program shows 16 heads and 63 sectors a track for it.
constexpr uint64_t disk_sectors = 4096;
constexpr unsigned heads = 16, sectors_per_track = 63;
constexpr uint64_t group = 64;      // sectors a transfer

enum class Access { image, loop };

std::string access_name(Access a) { return a == Access::image ? "image" : "loop"; }
void PrintTo(Access a, std::ostream* os) { *os << access_name(a); }

struct Chs {
    unsigned cylinder, head, sector;
};
Chs chs(uint64_t lba)
{
    return Chs{unsigned(lba / (heads * sectors_per_track)), unsigned(lba / sectors_per_track % heads),
               unsigned(lba % sectors_per_track + 1)};
}

// With /V a failure a verification found says so; every other, "Write error".
std::string error_line(uint64_t lba, bool verify = false)
{
    Chs c = chs(lba);
    char text[96];
    std::snprintf(text, sizeof text, "%-10llu %-9u %-5u %-5u  - %s", static_cast<unsigned long long>(lba),
                  c.cylinder, c.head, c.sector, verify ? "Verify error" : "Write error");
    return text;
}

std::string finishing_line(uint64_t lba)
{
    Chs c = chs(lba);
    return "LBA: " + std::to_string(lba) + ", Cyl:" + std::to_string(c.cylinder) + ", Hd:" + std::to_string(c.head) +
           " , Sec:" + std::to_string(c.sector);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// What the report lists as failures, in order: the sector numbers.
struct Listed {
    std::string count_line;             // "N errors found:" or "No error found."
    std::vector<std::string> entries;   // the lines after the hyphens
    std::string finishing;              // the line after "Finishing Position:"
    std::string disk_parameters;        // the line after "Disk Parameters:"
};
Listed parse_report(const std::string& report)
{
    Listed l;
    auto lines = lines_of(report);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "Finishing Position:" && i + 1 < lines.size()) l.finishing = lines[i + 1];
        if (lines[i] == "Disk Parameters:" && i + 1 < lines.size()) l.disk_parameters = lines[i + 1];
        if (lines[i].find("found") != std::string::npos) l.count_line = lines[i];
        if (lines[i] == std::string(48, '-'))
            for (size_t j = i + 1; j < lines.size(); ++j)
                if (!lines[j].empty()) l.entries.push_back(lines[j]);
    }
    return l;
}

std::vector<std::string> error_lines(const std::vector<uint64_t>& sectors)
{
    std::vector<std::string> lines;
    for (uint64_t s : sectors) lines.push_back(error_line(s));
    return lines;
}

// A failure in the report: its sector, and whether a verification found it.
struct Failure {
    uint64_t lba;
    bool verify;
};

std::vector<std::string> error_lines(const std::vector<Failure>& failures)
{
    std::vector<std::string> lines;
    for (const Failure& f : failures) lines.push_back(error_line(f.lba, f.verify));
    return lines;
}

std::string count_line(size_t n) { return n ? std::to_string(n) + " errors found:" : "No error found."; }

std::string trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class DiskFaults : public testing::Test {
protected:
    // The disk to hand to the program: the served image or a loop device
    // over it. Empty with `why` when this machine cannot give it.
    std::string prepare(Access a, const std::vector<std::string>& options, std::string& why, uint8_t fill = 0xE5)
    {
        if (!tmux_available()) return why = "tmux is not installed", "";
        why = fault_disk::fuse_unavailable();
        if (!why.empty()) return "";
        if (a == Access::loop && geteuid() != 0) return why = "loop devices need root", "";
        // FUSE is there: failing to use it is a fault, not a reason to skip.
        if (!mount.start(disk_sectors * 512, fill, options, why)) {
            ADD_FAILURE() << why;
            return "";
        }
        if (a == Access::image) return mount.disk();
        if (!loop.attach(mount.disk())) {
            ADD_FAILURE() << (why = "losetup could not attach the FUSE image");
            return "";
        }
        return loop.path;
    }

    // Main screen, Enter on the disk, the method dialog's keys, the custom
    // options' keys when there are any, then OK to "Borre".
    // `armed` goes to the FUSE disk once the main screen is up: the program
    // has the disk then, and nothing else reads it.
    void start_session(const std::string& disk, const std::vector<std::string>& method_keys,
                       const std::vector<std::string>& option_keys = {}, const std::string& armed = "")
    {
        std::string program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
        report_path = run.dir + "/WIPE.RPT";
        log_path = run.dir + "/disk.log";
        std::vector<std::string> command{program};
        command.insert(command.end(), program_args.begin(), program_args.end());
        ASSERT_TRUE(tmux_start(run, command, {"VELQOR_DISKS=" + disk, "VELQOR_DISK_LOG=" + log_path, "LC_ALL=C", "LANG=C"}));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
        if (!armed.empty()) {
            ASSERT_TRUE(mount.command(armed)) << armed;
        }
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Opción de Destrucción", 5000)) << tmux_capture(run);
        tmux_send_keys(run, method_keys);
        if (!option_keys.empty()) {
            ASSERT_TRUE(tmux_wait_for(run, "Personalizar opción.", 5000)) << tmux_capture(run);
            tmux_send_keys(run, option_keys);
        }
        ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
    }

    // After the closing message box: OK, save the report, leave the program.
    void save_report_and_leave()
    {
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        for (int waited = 0; read_file(report_path).find(" found") == std::string::npos; waited += 50) {
            ASSERT_LT(waited, 5000) << "no report";
            fault_disk::sleep_ms(50);
        }
        // Back on the main screen once the question is gone (its status
        // line keeps what the passes left there).
        for (int waited = 0; tmux_capture(run).find("Quiere guardar") != std::string::npos; waited += 50) {
            ASSERT_LT(waited, 5000) << tmux_capture(run);
            fault_disk::sleep_ms(50);
        }
        tmux_send_keys(run, {"Escape"});
        ASSERT_EQ(tmux_wait_exit(run, 10000), 0) << tmux_capture(run);
    }

    std::vector<std::vector<PaneCell>> pane() { return parse_pane(tmux_capture(run, true)); }
    // "Errors:" at column 60 of row 21, the count at column 68 (up to the
    // row's end).
    int shown_errors()
    {
        auto p = pane();
        if (pane_text(p, 60, 21, 8) != "Errors: ") return -1;
        return std::atoi(trim(pane_text(p, 68, 21, 13)).c_str());
    }
    int shown_percent() { return std::atoi(pane_text(pane(), 2, 21, 3).c_str()); }

    // Members end in reverse: the program first, then the loop, then the mount.
    FaultMount mount;
    LoopDevice loop;
    TmuxRun run;
    std::string report_path, log_path;
    std::vector<std::string> program_args;     // after the program's name
};

// ---- bad sectors scattered over the disk ----

struct ScatterCase {
    const char* name;
    std::vector<std::string> options;   // the faults at mount time
    std::string armed;                  // a fault set once the program has the disk
    std::vector<std::string> method_keys;
    std::vector<Failure> expected;      // the report's failures, in order
    // What the FUSE disk refused: each failed group once, then each failed
    // sector alone; before them each failed span once, as many as the
    // request log shows (span lengths follow the disk's speed). Every
    // refusal reaches the program as its own error.
    int refused_writes, refused_reads;
};

void PrintTo(const ScatterCase& c, std::ostream* os) { *os << c.name; }

// Each step lists its failing sectors in ascending order: a write step the
// sectors that refuse writes, a verify step those that refuse reads, named
// as verify errors with /V (`read_back`) only.
std::vector<Failure> per_step(const std::vector<bool>& overwrite_steps, const std::set<uint64_t>& bad_writes,
                              const std::set<uint64_t>& bad_reads, bool read_back = false)
{
    std::vector<Failure> list;
    for (bool overwrite : overwrite_steps)
        for (uint64_t s : overwrite ? bad_writes : bad_reads) list.push_back(Failure{s, read_back && !overwrite});
    return list;
}

std::vector<Failure> joined(std::initializer_list<std::vector<Failure>> parts)
{
    std::vector<Failure> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class ScatteredBadSectors : public DiskFaults, public testing::WithParamInterface<std::tuple<ScatterCase, Access>> {};

TEST_P(ScatteredBadSectors, EveryFailureListedOncePerPassWithItsChs)
{
    const auto& [c, access] = GetParam();
    std::string why;
    std::string disk = prepare(access, c.options, why);
    if (disk.empty()) GTEST_SKIP() << why;

    ASSERT_NO_FATAL_FAILURE(start_session(disk, c.method_keys, {}, c.armed));
    ASSERT_TRUE(tmux_wait_for(run, "Terminado con errores.", 60000)) << tmux_capture(run);
    const std::vector<Failure>& expected = c.expected;
    EXPECT_EQ(shown_errors(), int(expected.size())) << tmux_capture(run);
    Chs last = chs(expected.back().lba);
    char pos[32];
    std::snprintf(pos, sizeof pos, "Pos: %-4u%-4u%-3u", last.cylinder, last.head, last.sector);
    EXPECT_EQ(pane_text(pane(), 60, 23, 16), pos) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());

    Listed l = parse_report(read_file(report_path));
    EXPECT_EQ(l.disk_parameters.substr(0, 41), "Cylinders: 4      Heads: 16  Sectors: 63 ");
    EXPECT_EQ(l.finishing, finishing_line(disk_sectors));
    EXPECT_EQ(l.count_line, count_line(expected.size()));
    EXPECT_EQ(l.entries, error_lines(expected));
    std::string state = mount.state();
    size_t refused_writes = size_t(c.refused_writes) + failed_spans(log_path, 0x43);
    size_t refused_reads = size_t(c.refused_reads) + failed_spans(log_path, 0x44);
    EXPECT_NE(state.find("failed-writes " + std::to_string(refused_writes) + "\n"), std::string::npos) << state;
    EXPECT_NE(state.find("failed-reads " + std::to_string(refused_reads) + "\n"), std::string::npos) << state;
}

const ScatterCase scatter_cases[] = {
    // Sector 0, both sides of a group boundary, a run inside a group, the last sector.
    {"dod_bad_writes",
     {"--fail-write=0,5,63-64,1007-1009,2500,4095"},
     "",
     {"M-u", "Enter"},
     per_step({true, true, true}, {0, 5, 63, 64, 1007, 1008, 1009, 2500, 4095}, {}),
     3 * (5 + 9),
     0},
    // 2000 never reads back: listed after each of the three verifications.
    // 3000 refuses writes and reads, so it shows after every step. 1500 is
    // weak: its group and then the sector itself fail the first two
    // verifications, then it reads well, so it is listed twice.
    {"rcmp_bad_reads",
     {"--fail-write=3000", "--fail-read=2000,3000"},
     "flaky-read 1500:4\n",
     {"M-r", "Enter"},
     joined({per_step({true, false, true, false}, {3000}, {1500, 2000, 3000}),
             per_step({true, false}, {3000}, {2000, 3000})}),
     3 * (1 + 1),
     2 * (3 + 3) + (2 + 2)},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScatteredBadSectors,
                         testing::Combine(testing::ValuesIn(scatter_cases), testing::Values(Access::image, Access::loop)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    access_name(std::get<1>(p.param));
                         });

// ---- a disk that takes writes and keeps the old data ----

struct DroppedCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> method_keys;
    std::vector<Failure> expected;
    const char* ending;     // the closing message
};

void PrintTo(const DroppedCase& c, std::ostream* os) { *os << c.name; }

class DroppedWrites : public DiskFaults, public testing::WithParamInterface<std::tuple<DroppedCase, Access>> {};

// The disk answers every write with success: only reading back finds the
// sectors it kept as they were.
TEST_P(DroppedWrites, ReadBackListsExactlyTheDroppedSectors)
{
    const auto& [c, access] = GetParam();
    std::string why;
    std::string disk = prepare(access, {"--drop-write=0,63-64,2500,4095"}, why);
    if (disk.empty()) GTEST_SKIP() << why;
    program_args = c.args;
    ASSERT_NO_FATAL_FAILURE(start_session(disk, c.method_keys));
    ASSERT_TRUE(tmux_wait_for(run, c.ending, 60000)) << tmux_capture(run);
    EXPECT_EQ(shown_errors(), int(c.expected.size())) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());

    Listed l = parse_report(read_file(report_path));
    EXPECT_EQ(l.count_line, count_line(c.expected.size()));
    EXPECT_EQ(l.entries, error_lines(c.expected));
    EXPECT_EQ(l.finishing, finishing_line(disk_sectors));
    EXPECT_NE(mount.state().find("failed-writes 0\n"), std::string::npos) << mount.state();
}

std::vector<Failure> dropped_once()
{
    std::vector<Failure> list;
    for (uint64_t s : {0u, 63u, 64u, 2500u, 4095u}) list.push_back(Failure{s, true});
    return list;
}

const DroppedCase dropped_cases[] = {
    {"dod_read_back", {"/V"}, {"M-u", "Enter"}, dropped_once(), "Terminado con errores."},
    {"rcmp_read_back", {"/v"}, {"M-r", "Enter"}, joined({dropped_once(), dropped_once(), dropped_once()}),
     "Terminado con errores."},
    // Without read-back the disk's lie goes unseen, as it always did.
    {"dod", {}, {"M-u", "Enter"}, {}, "Terminado OK."},
    {"rcmp", {}, {"M-r", "Enter"}, {}, "Terminade OK."},
};

INSTANTIATE_TEST_SUITE_P(Cases, DroppedWrites,
                         testing::Combine(testing::ValuesIn(dropped_cases), testing::Values(Access::image, Access::loop)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    access_name(std::get<1>(p.param));
                         });

// An honest disk compares clean after the longest method.
TEST_F(DiskFaults, HonestDiskPassesReadBackGutmann)
{
    std::string why;
    std::string disk = prepare(Access::image, {}, why);
    if (disk.empty()) GTEST_SKIP() << why;
    program_args = {"/V"};
    ASSERT_NO_FATAL_FAILURE(start_session(disk, {"M-p", "Enter"}));
    ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", 120000)) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());
    std::string report = read_file(report_path);
    EXPECT_NE(report.find("Passes: 35, and the read-back (/V)\r\n"), std::string::npos) << report;
    EXPECT_EQ(parse_report(report).count_line, "No error found.");
}

// ---- a disk that dies in the middle of a pass ----

struct DeathCase {
    const char* name;
    std::vector<std::string> options;
    bool by_command;        // told to die at run time, during the first pass
    int64_t first_failure;  // -1: wherever the command found it
};

void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.name; }

class DyingDisk : public DiskFaults, public testing::WithParamInterface<std::tuple<DeathCase, Access>> {};

TEST_P(DyingDisk, KeepsAnsweringCountsTheFailuresAndStops)
{
    const auto& [c, access] = GetParam();
    std::string why;
    std::string disk = prepare(access, c.options, why);
    if (disk.empty()) GTEST_SKIP() << why;

    // Gutmann: 35 passes leave ample time to stop once the failures come
    // fast (the first failed flush fails everything at once).
    ASSERT_NO_FATAL_FAILURE(start_session(disk, {"M-p", "Enter"}));
    if (c.by_command) {
        for (int waited = 0; shown_percent() < 1; waited += 20) {
            ASSERT_LT(waited, 20000) << tmux_capture(run);
            fault_disk::sleep_ms(20);
        }
        ASSERT_TRUE(mount.command("die\n"));
    }
    for (int waited = 0; shown_errors() < 5; waited += 20) {
        ASSERT_LT(waited, 20000) << "no failure shown\n" << tmux_capture(run);
        fault_disk::sleep_ms(20);
    }
    // The screen goes on while the disk refuses everything: the count, the
    // position of the last failure, the percentage.
    auto moving = [&] { return pane_text(pane(), 2, 21, 3) + pane_text(pane(), 60, 21, 20) + pane_text(pane(), 60, 23, 16); };
    // Each refused request still goes to the disk and back, slowly on a
    // loaded machine: a bounded wait for the next change.
    std::string before = moving();
    for (int waited = 0; moving() == before && waited < 10000; waited += 50) fault_disk::sleep_ms(50);
    EXPECT_NE(moving(), before) << tmux_capture(run);
    EXPECT_NE(mount.state().find("dead 1"), std::string::npos);

    tmux_send_keys(run, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(run, "Parar Ya?..", 5000)) << tmux_capture(run);
    int shown = shown_errors();
    std::string pos = pane_text(pane(), 60, 23, 16);
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(run, "Finalizado.", 5000)) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());
    // The flush after the passes failed too, and the program said so on leaving.
    EXPECT_NE(tmux_capture(run).find("flush failed"), std::string::npos) << tmux_capture(run);

    Listed l = parse_report(read_file(report_path));
    ASSERT_GT(shown, 0);
    // The list holds the first 2048; the count goes on past them.
    EXPECT_EQ(l.count_line, count_line(size_t(shown)));
    ASSERT_EQ(l.entries.size(), std::min<size_t>(size_t(shown), 2048));
    // From the first refused group on, every sector in turn, nothing else.
    uint64_t first = std::strtoull(l.entries.front().c_str(), nullptr, 10);
    if (c.first_failure >= 0) {
        EXPECT_EQ(first, uint64_t(c.first_failure));
    }
    EXPECT_EQ(first % group, 0u) << "a whole group fails first";
    std::vector<uint64_t> run_of_sectors;
    for (size_t i = 0; i < l.entries.size(); ++i) run_of_sectors.push_back((first + i) % disk_sectors);
    EXPECT_EQ(l.entries, error_lines(run_of_sectors));
    // "Pos:" tells the last failure, stored or not; the stop came right
    // after it, so the finishing position is the group that holds it.
    unsigned cylinder = 0, head = 0, sector = 0;
    ASSERT_EQ(std::sscanf(pos.c_str(), "Pos: %u %u %u", &cylinder, &head, &sector), 3) << pos;
    uint64_t last = (uint64_t(cylinder) * heads + head) * sectors_per_track + sector - 1;
    if (shown < 2048) {
        EXPECT_EQ(last, run_of_sectors.back());
    }
    EXPECT_EQ(l.finishing, finishing_line(last / group * group));
}

const DeathCase death_cases[] = {
    // 1 MiB written, then nothing: the first pass dies at sector 2048.
    {"after_a_mebibyte", {"--die-after=1048576"}, false, 2048},
    // Slow enough that the command finds the first pass under way.
    {"on_command", {"--delay-ms=15"}, true, -1},
};

INSTANTIATE_TEST_SUITE_P(Cases, DyingDisk,
                         testing::Combine(testing::ValuesIn(death_cases), testing::Values(Access::image, Access::loop)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    access_name(std::get<1>(p.param));
                         });

// ---- a disk whose cache is lost at the flush ----

class LostAtFlush : public DiskFaults, public testing::WithParamInterface<Access> {};

TEST_P(LostAtFlush, TheLastTransferAndEverythingAfterItFail)
{
    std::string why;
    std::string disk = prepare(GetParam(), {}, why);
    if (disk.empty()) GTEST_SKIP() << why;

    // Every write is taken as into a cache; the flush that follows the
    // first pass's last transfer fails and kills the disk. Armed late: a
    // loop device flushes its file when it is set up.
    ASSERT_NO_FATAL_FAILURE(start_session(disk, {"M-u", "Enter"}, {}, "die-at-flush\n"));
    ASSERT_TRUE(tmux_wait_for(run, "Terminado con errores.", 60000)) << tmux_capture(run);
    // That transfer's 64 sectors, then every sector of passes 2 and 3.
    const size_t failures = group + 2 * disk_sectors;
    EXPECT_EQ(shown_errors(), int(failures)) << tmux_capture(run);
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());
    EXPECT_NE(tmux_capture(run).find("flush failed"), std::string::npos) << tmux_capture(run);
    EXPECT_NE(mount.state().find("dead 1"), std::string::npos);

    // That transfer sector by sector, then the second pass from sector 0
    // until the list is full.
    std::vector<uint64_t> expected;
    for (uint64_t s = disk_sectors - group; expected.size() < 2048; ++s) expected.push_back(s % disk_sectors);
    Listed l = parse_report(read_file(report_path));
    EXPECT_EQ(l.count_line, count_line(failures));
    EXPECT_EQ(l.entries, error_lines(expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostAtFlush, testing::Values(Access::image, Access::loop),
                         [](const auto& p) { return access_name(p.param); });

// ---- an image on a full file system ----

class FullFileSystem : public DiskFaults, public testing::WithParamInterface<Access> {};

TEST_P(FullFileSystem, EverySectorBeyondTheRoomCountedAndListedNothingElse)
{
    Access access = GetParam();
    // Room for 3796 sectors: the group from 3776 is written in part, as a
    // full file system takes what it can. Through a loop device the room
    // ends on a group: the loop driver reports a write that its backing
    // file took only in part as a success and drops the rest, which the
    // program cannot see.
    const uint64_t room = access == Access::image ? 3796 : 3776;
    std::string why;
    std::string disk = prepare(access, {"--space=" + std::to_string(room * 512)}, why);
    if (disk.empty()) GTEST_SKIP() << why;

    // Custom method, one pass of zeros.
    ASSERT_NO_FATAL_FAILURE(start_session(disk, {"Enter"}, {"M-z", "Enter"}));
    ASSERT_TRUE(tmux_wait_for(run, "Terminado con errores.", 60000)) << tmux_capture(run);
    std::vector<uint64_t> expected;
    for (uint64_t s = room; s < disk_sectors; ++s) expected.push_back(s);
    EXPECT_EQ(shown_errors(), int(expected.size())) << tmux_capture(run);
    EXPECT_EQ(pane_text(pane(), 2, 21, 4), "100%");
    ASSERT_NO_FATAL_FAILURE(save_report_and_leave());

    Listed l = parse_report(read_file(report_path));
    EXPECT_EQ(l.count_line, count_line(expected.size()));
    EXPECT_EQ(l.entries, error_lines(expected));
    EXPECT_EQ(l.finishing, finishing_line(disk_sectors));
    // What the report calls written is written, and the rest untouched.
    for (uint64_t s : {uint64_t(0), room - 1, room, disk_sectors - 1})
        EXPECT_EQ(mount.image_sector(s), std::vector<uint8_t>(512, s < room ? 0x00 : 0xE5)) << "sector " << s;
}

INSTANTIATE_TEST_SUITE_P(Cases, FullFileSystem, testing::Values(Access::image, Access::loop),
                         [](const auto& p) { return access_name(p.param); });

}
