// The real binary in a terminal when things go wrong around it: a report
// directory that cannot take the report, signals, a closed terminal and
// size changes in the middle of a pass, a second copy on the same disk, and
// a long method under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/programs.h"
#include "support/request_log.h"
#include "support/tmux_harness.h"

#ifndef SYS_cachestat
#define SYS_cachestat 451
#endif

namespace {

constexpr long mib = 1 << 20;
// Long enough that a pass is still running when the test acts on it, even
// with every pass written to the page cache at full speed.
constexpr long long_disk = 256 * mib;
// Nine passes over it last some seconds even on a fast machine, so that a
// signal surely finds a pass running.
constexpr long signal_disk = 1024 * mib;

const std::string previous_report = "Drive Wipe Report\r\nan older session, kept as it is\r\n";

bool is_root() { return geteuid() == 0; }

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Zeros, by extending a new empty file: nothing on it before the program writes.
std::string make_image(const std::string& path, long size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    bool ok = ftruncate(fd, size) == 0;
    close(fd);
    return ok ? path : std::string();
}

bool write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
    return bool(out.flush());
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(dir, error)) names.insert(e.path().filename().string());
    return names;
}

// Pages of a file in the page cache, and how many of them are not yet on
// the medium. `known` is false on a kernel without cachestat.
struct PageCache {
    bool known;
    uint64_t dirty, writeback;
};

PageCache page_cache(const std::string& path)
{
    struct Range {
        uint64_t offset, length;
    } range{0, 0};
    struct Stat {
        uint64_t cache, dirty, writeback, evicted, recently_evicted;
    } st{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {false, 0, 0};
    long rc = syscall(SYS_cachestat, fd, &range, &st, 0);
    close(fd);
    return {rc == 0, st.dirty, st.writeback};
}

char process_state(int pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

long rss_kib(int pid)
{
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Bytes the process has handed to write calls, or -1.
long long written_bytes(int pid)
{
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/io"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("wchar:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// Lines of a pane that hold anything but blanks.
std::vector<std::string> shown_lines(const std::string& capture)
{
    std::vector<std::string> lines;
    std::istringstream in(capture);
    std::string line;
    while (std::getline(in, line))
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return lines;
}

// How a session is chosen, key by key, once the method dialog is open.
enum class Method { dod, gutmann, nine_passes_of_ones };

class ProgramFaults : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
    }

    bool start(const std::string& program, const std::vector<std::string>& env)
    {
        std::vector<std::string> all = {"LC_ALL=C", "LANG=C"};
        all.insert(all.end(), env.begin(), env.end());
        return tmux_start(run, {program}, all);
    }

    // From the main screen to the first pass running.
    void begin_session(Method method)
    {
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Opción de Destrucción", 5000)) << tmux_capture(run);
        if (method == Method::nine_passes_of_ones) {
            tmux_send_keys(run, {"Enter"});
            ASSERT_TRUE(tmux_wait_for(run, "Personalizar opción.", 5000)) << tmux_capture(run);
            for (const char* key : {"M-u", "M-d", "9", "M-o"}) {
                tmux_send_keys(run, {key});
                sleep_ms(50);
            }
        } else {
            tmux_send_keys(run, {method == Method::dod ? "M-u" : "M-p"});
            sleep_ms(50);
            tmux_send_keys(run, {"Enter"});
        }
        ASSERT_TRUE(tmux_wait_for(run, "Está seguro?", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Pass ", 10000)) << tmux_capture(run);
        pid = tmux_program_pid(run);
        ASSERT_GT(pid, 0);
    }

    void expect_terminal_given_back()
    {
        EXPECT_EQ(read_file(run.dir + "/stty_before"), read_file(run.dir + "/stty_after")) << "terminal modes";
        EXPECT_EQ(tmux_format(run, "#{alternate_on}"), "0");
        EXPECT_EQ(tmux_format(run, "#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
        EXPECT_EQ(tmux_format(run, "#{cursor_flag}"), "1");
    }

    // "Terminado OK.", then the report question answered with `answer`.
    void finish_session(const std::string& answer, int timeout_ms)
    {
        ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", timeout_ms)) << tmux_capture(run);
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(run, "Quiere guardar archivo de registro?", 5000)) << tmux_capture(run);
        tmux_send_keys(run, {answer});
    }

    // The main screen again, once the last question has gone. The status
    // line keeps what the passes drew over it.
    void expect_main_screen()
    {
        bool gone = false;
        for (int waited = 0; !gone && waited < 5000; waited += 50) {
            std::string pane = tmux_capture(run);
            gone = pane.find("Quiere guardar") == std::string::npos && pane.find("Write Error") == std::string::npos;
            if (!gone) sleep_ms(50);
        }
        EXPECT_TRUE(gone) << tmux_capture(run);
        EXPECT_NE(tmux_capture(run).find("Seleccione el disco a borrar"), std::string::npos) << tmux_capture(run);
    }

    TmuxRun run;
    int pid = -1;
};

// ---- the report directory ----

// A mount over a run's directory, taken away (lazily: the program may still
// be running from it) before the run's directory is removed.
struct Mount {
    std::string path;
    ~Mount()
    {
        if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
    }
};

struct ReportDirCase {
    const char* name;
    bool full;      // else read-only
};
void PrintTo(const ReportDirCase& c, std::ostream* out) { *out << c.name; }


class ReportDirectory : public ProgramFaults, public testing::WithParamInterface<ReportDirCase> {
protected:
    void SetUp() override
    {
        ProgramFaults::SetUp();
        if (IsSkipped()) return;
        // Root writes through mode bits: only a mount makes a directory refuse it.
        if (!is_root()) GTEST_SKIP() << "a read-only or full directory needs a mount, and mounts need root";
        dir = run.dir + "/program";
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        program = dir + "/velqor";
        if (GetParam().full) make_full(); else make_read_only();
    }

    void make_read_only()
    {
        std::filesystem::copy_file(VELQOR_BINARY, program);
        ASSERT_TRUE(write_file(dir + "/WIPE.RPT", previous_report));
        ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        mounted.path = dir;
        ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
        EXPECT_NE(access(dir.c_str(), W_OK), 0);
    }

    void make_full()
    {
        auto binary = std::filesystem::file_size(VELQOR_BINARY);
        std::string size = "size=" + std::to_string(binary + 256 * 1024);
        ASSERT_EQ(mount("velqor-full", dir.c_str(), "tmpfs", 0, size.c_str()), 0) << std::strerror(errno);
        mounted.path = dir;
        std::filesystem::copy_file(VELQOR_BINARY, program);
        ASSERT_TRUE(write_file(dir + "/WIPE.RPT", previous_report));
        // Whatever room is left, taken to the last page.
        int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        int err = errno;
        close(fd);
        ASSERT_EQ(err, ENOSPC);
    }

    std::string dir, program;
    Mount mounted;
};

TEST_P(ReportDirectory, RefusedReportIsToldAndTheOldOneStays)
{
    std::set<std::string> before = names_in(dir);
    std::string disk = make_image(run.dir + "/disk.img", 2 * mib);
    ASSERT_FALSE(disk.empty());
    ASSERT_TRUE(start(program, {"VELQOR_DISKS=" + disk}));
    begin_session(Method::dod);
    if (HasFatalFailure()) return;
    finish_session("Enter", 30000);

    ASSERT_TRUE(tmux_wait_for(run, "Write Error. Do you want to continue?", 5000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Error Message"), std::string::npos) << tmux_capture(run);
    EXPECT_EQ(read_file(dir + "/WIPE.RPT"), previous_report);
    EXPECT_EQ(names_in(dir), before) << "a temporary file was left";

    tmux_send_keys(run, {"Enter"});
    expect_main_screen();
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
    expect_terminal_given_back();
    EXPECT_EQ(read_file(dir + "/WIPE.RPT"), previous_report);
    EXPECT_EQ(names_in(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReportDirectory,
                         testing::Values(ReportDirCase{"ReadOnly", false}, ReportDirCase{"Full", true}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- signals during a pass ----

struct SignalCase {
    const char* name;
    int signal;
    bool flushes;   // an ending asked for; a crash only gives the terminal back
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Nine passes of ones over an image with the request log on, held with
// SIGSTOP once the first write is logged, so that whatever is sent next
// surely lands inside a pass. Pages still dirty there would show the flush;
// on a busy machine the kernel may have written them back by itself, so
// that is not required.
class HeldPass : public ProgramFaults {
protected:
    void start_and_hold()
    {
        disk = make_image(run.dir + "/disk.img", signal_disk);
        ASSERT_FALSE(disk.empty());
        log = run.dir + "/disk.log";
        ASSERT_TRUE(start(VELQOR_BINARY, {"VELQOR_DISKS=" + disk, "VELQOR_DISK_LOG=" + log}));
        begin_session(Method::nine_passes_of_ones);
        if (HasFatalFailure()) return;
        for (int waited = 0; furthest_write(log) == 0 && waited < 5000; waited += 10) sleep_ms(10);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        // A write blocked in the kernel (state D) takes the stop only when it returns.
        for (int waited = 0; process_state(pid) != 'T' && waited < 30000; waited += 5) sleep_ms(5);
        ASSERT_EQ(process_state(pid), 'T');
        EXPECT_EQ(tmux_capture(run).find("Terminado"), std::string::npos) << "the passes had already ended";
    }

    void expect_flushed()
    {
        PageCache after = page_cache(disk);
        if (after.known) {
            EXPECT_EQ(after.dirty, 0u) << "pages written but not flushed";
            EXPECT_EQ(after.writeback, 0u);
        }
    }

    // Every write the program was told had succeeded is on the image.
    void expect_logged_writes_on_the_image()
    {
        uint64_t end = furthest_write(log);
        ASSERT_GT(end, 0u);
        std::string image = read_file(disk);
        ASSERT_EQ(image.size(), size_t(signal_disk));
        size_t ones = image.find_first_not_of('\xFF');
        EXPECT_GE(ones == std::string::npos ? image.size() : ones, end * 512);
    }

    std::string disk, log;
};

class SignalDuringPass : public HeldPass, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringPass, EndsWithItsStatusTerminalBackAndWritesOnTheImage)
{
    const SignalCase& c = GetParam();
    start_and_hold();
    if (HasFatalFailure()) return;
    kill(pid, c.signal);
    kill(pid, SIGCONT);
    EXPECT_EQ(tmux_wait_exit(run, 30000), 128 + c.signal) << tmux_capture(run);
    expect_terminal_given_back();
    if (c.flushes) expect_flushed();
    expect_logged_writes_on_the_image();
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalDuringPass,
                         testing::Values(SignalCase{"Term", SIGTERM, true}, SignalCase{"Hangup", SIGHUP, true},
                                         SignalCase{"Segfault", SIGSEGV, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The terminal itself going away in the middle of a pass (the window
// closed): the same hangup, but nobody is left to read a status from.
TEST_F(HeldPass, TerminalClosedDuringAPassFlushesAndEnds)
{
    start_and_hold();
    if (HasFatalFailure()) return;
    run_program({"tmux", "-L", run.socket, "-f", run.dir + "/tmux.conf", "kill-server"});
    kill(pid, SIGCONT);
    char state = process_state(pid);
    for (int waited = 0; state != '?' && state != 'Z' && waited < 30000; waited += 10) {
        sleep_ms(10);
        state = process_state(pid);
    }
    EXPECT_TRUE(state == '?' || state == 'Z') << "still running, state " << state;
    expect_flushed();
    expect_logged_writes_on_the_image();
}

// ---- the terminal changing size during a pass ----

// Rows 21 and 23 hold the percentage, the bar, the times and the pass
// counter, which move on and change width as the pass goes; each is
// compared as its words with every number made one sign. The rest of the
// screen must come back cell for cell, colours too.
constexpr int moving_rows[] = {21, 23};

std::string words_of(const std::vector<PaneCell>& row)
{
    std::string out;
    for (const PaneCell& cell : row) {
        std::string c = cell.text;
        if (c == "█" || c == "▓") c = "=";
        if (c.size() == 1 && std::isdigit(static_cast<unsigned char>(c[0]))) c = "#";
        if ((c == " " || c == "#" || c == "=") && !out.empty() && out.back() == c[0]) continue;
        out += c;
    }
    return out;
}

void expect_same_screen(const std::vector<std::vector<PaneCell>>& want, const std::vector<std::vector<PaneCell>>& got)
{
    for (int r = 1; r <= 25; ++r) {
        const auto& w = want[size_t(r - 1)];
        const auto& g = got[size_t(r - 1)];
        if (std::find(std::begin(moving_rows), std::end(moving_rows), r) != std::end(moving_rows)) {
            EXPECT_EQ(words_of(g), words_of(w)) << "row " << r;
            continue;
        }
        for (size_t col = 0; col < 80; ++col) {
            EXPECT_EQ(g[col].text, w[col].text) << "row " << r << " column " << col + 1;
            EXPECT_EQ(int(g[col].attribute), int(w[col].attribute)) << "row " << r << " column " << col + 1;
        }
    }
}

TEST_F(ProgramFaults, ResizedDuringAPassRedrawsTheProgressScreenAndGoesOn)
{
    std::string disk = make_image(run.dir + "/disk.img", 2 * long_disk);
    ASSERT_FALSE(disk.empty());
    ASSERT_TRUE(start(VELQOR_BINARY, {"VELQOR_DISKS=" + disk}));
    begin_session(Method::gutmann);
    if (HasFatalFailure()) return;
    sleep_ms(100);
    std::string first = tmux_capture(run, true);
    ASSERT_EQ(first.find("Terminado"), std::string::npos) << "the passes ended before the resize";
    auto before = parse_pane(first);

    ASSERT_TRUE(tmux_resize(run, 100, 30));
    sleep_ms(300);
    ASSERT_TRUE(tmux_resize(run, 80, 25));
    sleep_ms(300);
    std::string second = tmux_capture(run, true);
    ASSERT_EQ(second.find("Terminado"), std::string::npos) << "the passes ended before the screen was read";
    expect_same_screen(before, parse_pane(second));

    ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", 120000)) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Pass 35 of 35"), std::string::npos) << tmux_capture(run);
}

TEST_F(ProgramFaults, TooSmallDuringAPassShowsTheNoticeWhileThePassesRunToTheEnd)
{
    std::string disk = make_image(run.dir + "/disk.img", long_disk);
    ASSERT_FALSE(disk.empty());
    std::string log = run.dir + "/disk.log";
    ASSERT_TRUE(start(VELQOR_BINARY, {"VELQOR_DISKS=" + disk, "VELQOR_DISK_LOG=" + log}));
    begin_session(Method::gutmann);
    if (HasFatalFailure()) return;

    ASSERT_TRUE(tmux_resize(run, 60, 20));
    // Drawn at the next stop check, once the write under way returns.
    ASSERT_TRUE(tmux_wait_for(run, "Velqor needs a terminal of 80 x 25; this one is 60 x 20.", 15000))
        << tmux_capture(run);
    // The last group of the disk, written once by each of the 35 passes.
    const uint64_t last = long_disk / 512 - 64;
    const std::string last_write = "int13 43h drive 80h lba " + std::to_string(last) + " count 64 status 00h";
    int waited = 0;
    while (count_of(read_file(log), last_write) < 35 && waited < 120000) {
        sleep_ms(100);
        waited += 100;
    }
    ASSERT_EQ(count_of(read_file(log), last_write), 35u) << "the passes stopped while the terminal was small";
    sleep_ms(200);
    std::string small = tmux_capture(run);
    EXPECT_EQ(shown_lines(small), std::vector<std::string>{"Velqor needs a terminal of 80 x 25; this one is 60 x 20."})
        << small;

    ASSERT_TRUE(tmux_resize(run, 80, 25));
    // Generous: the redraw may wait for the flush of the whole disk.
    ASSERT_TRUE(tmux_wait_for(run, "Terminado OK.", 30000)) << tmux_capture(run);
    std::string grown = tmux_capture(run);
    EXPECT_NE(grown.find("Pass 35 of 35"), std::string::npos) << grown;
    EXPECT_NE(grown.find("100%"), std::string::npos) << grown;
    finish_session("Escape", 1000);
    expect_main_screen();
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

// ---- a second copy on the disk being wiped ----

struct SecondCopyCase {
    const char* name;
    bool loop_device;       // else the image file itself
    const char* why;
};
void PrintTo(const SecondCopyCase& c, std::ostream* out) { *out << c.name; }


class SecondCopy : public ProgramFaults, public testing::WithParamInterface<SecondCopyCase> {};

TEST_P(SecondCopy, IsRefusedTheDiskTheFirstIsWipingAndNamesIt)
{
    const SecondCopyCase& c = GetParam();
    if (c.loop_device && !is_root()) GTEST_SKIP() << "loop devices need root";
    std::string disk = make_image(run.dir + "/disk.img", long_disk);
    ASSERT_FALSE(disk.empty());
    LoopDevice loop;
    if (c.loop_device) {
        ASSERT_TRUE(loop.attach(disk));
        disk = loop.path;
    }
    ASSERT_TRUE(start(VELQOR_BINARY, {"VELQOR_DISKS=" + disk}));
    begin_session(Method::gutmann);
    if (HasFatalFailure()) return;

    TmuxRun second;
    ASSERT_TRUE(tmux_start(second, {VELQOR_BINARY}, {"VELQOR_DISKS=" + disk, "LC_ALL=C", "LANG=C"}));
    EXPECT_EQ(tmux_wait_exit(second, 10000), 2);
    EXPECT_EQ(read_file(second.dir + "/stty_before"), read_file(second.dir + "/stty_after"));
    EXPECT_EQ(shown_lines(tmux_capture(second, false, true)),
              std::vector<std::string>{"velqor: VELQOR_DISKS entry " + disk + ": " + c.why});
    EXPECT_EQ(tmux_capture(run).find("Terminado"), std::string::npos) << "the first copy had already ended";

    // The first copy goes on undisturbed.
    finish_session("Escape", 120000);
    expect_main_screen();
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 5000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SecondCopy,
    testing::Values(SecondCopyCase{"ImageFile", false, "in use by another copy of the program"},
                    SecondCopyCase{"LoopDevice", true, "Device or resource busy (mounted, or held by another program)"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a whole Gutmann run under the sanitizers ----

// The program file itself, not the test: it is the binary that must carry them.
bool binary_is_sanitized(const std::string& path)
{
    std::string binary = read_file(path);
    return binary.find("__asan_init") != std::string::npos && binary.find("__ubsan_handle") != std::string::npos;
}

constexpr int gutmann_passes = 35;

// Resident KiB of each mapping of a process, by its address range and name.
std::map<std::string, long> mapping_rss(int pid)
{
    std::map<std::string, long> rss;
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/smaps"));
    std::string line, mapping;
    while (std::getline(in, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find(' '))
            mapping = line;
        else if (line.rfind("Rss:", 0) == 0)
            rss[mapping] = std::atol(line.c_str() + 4);
    }
    return rss;
}

// The memory of a program through its passes: the highest VmRSS seen in
// each pass, told apart by the bytes it has written (each pass writes the
// whole disk; the screen's few kilobytes do not move a boundary much), and
// its mappings as each pass began, to name what grew.
struct PassMemory {
    explicit PassMemory(int passes) : peak(size_t(passes), 0), at_start(size_t(passes)) {}

    void sample(int pid, long disk_bytes)
    {
        long long written = written_bytes(pid);
        long kib = rss_kib(pid);
        if (written < 0 || kib <= 0) return;
        size_t pass = size_t(written / disk_bytes);
        if (pass >= peak.size()) return;
        if (peak[pass] == 0) at_start[pass] = mapping_rss(pid);
        peak[pass] = std::max(peak[pass], kib);
    }

    // A leak grows the memory pass after pass. What does not leak may still
    // step up now and then: something made once, late (a cache, a thread's
    // first use), or under the sanitizers a block freed and made again,
    // which their quarantine keeps from being reused (each random pass's
    // 32 KiB copy of the transfer buffer takes fresh memory). So the passes
    // after the first few may set a new high, but not a quarter of them.
    void expect_flat() const
    {
        constexpr size_t settle = 5;
        constexpr long rise_kib = 8;
        size_t measured = 0, rises = 0;
        long high = 0;
        std::ostringstream table;
        for (size_t i = 0; i < peak.size(); ++i) {
            table << " " << peak[i];
            if (peak[i] == 0) continue;
            if (i >= settle) {
                ++measured;
                if (peak[i] > high + rise_kib) ++rises;
            }
            high = std::max(high, peak[i]);
        }
        ASSERT_GE(measured, peak.size() - settle - 2) << "too few passes sampled; peak KiB per pass:" << table.str();
        EXPECT_LT(rises * 4, measured) << "VmRSS rose in " << rises << " of " << measured
                                       << " passes after the first " << settle << "; peak KiB per pass:"
                                       << table.str() << "\n" << grown();
    }

    // The mappings that grew between the first pass measured and the last.
    std::string grown() const
    {
        const std::map<std::string, long>* first = nullptr;
        const std::map<std::string, long>* last = nullptr;
        for (const auto& m : at_start)
            if (!m.empty()) {
                if (!first) first = &m;
                last = &m;
            }
        std::ostringstream out;
        if (!first) return "";
        for (const auto& [mapping, kib] : *last) {
            auto before = first->find(mapping);
            long was = before == first->end() ? 0 : before->second;
            if (kib > was) out << "  +" << kib - was << " KiB " << mapping << "\n";
        }
        return out.str();
    }

    std::vector<long> peak;
    std::vector<std::map<std::string, long>> at_start;
};

class SanitizedRun : public ProgramFaults {};

TEST_F(SanitizedRun, GutmannCompletesWithoutReportsAndFlatMemory)
{
    std::string program = tmux_program_copy(run);
    ASSERT_FALSE(program.empty());
    if (!binary_is_sanitized(program))
        GTEST_SKIP() << "the program is not built with the address and undefined-behaviour sanitizers";
    std::string disk = make_image(run.dir + "/disk.img", 128 * mib);
    ASSERT_FALSE(disk.empty());
    ASSERT_TRUE(start(program, {"VELQOR_DISKS=" + disk, "ASAN_OPTIONS=log_path=" + run.dir + "/asan",
                                "LSAN_OPTIONS=print_suppressions=0:suppressions=" VELQOR_SOURCE_DIR "/tests/faults/lsan.supp",
                                "UBSAN_OPTIONS=log_path=" + run.dir + "/ubsan:print_stacktrace=1"}));
    begin_session(Method::gutmann);
    if (HasFatalFailure()) return;

    std::atomic<bool> done{false};
    PassMemory memory(gutmann_passes);
    std::thread sampler([&] {
        while (!done) {
            memory.sample(pid, 128 * mib);
            sleep_ms(5);
        }
    });
    bool completed = tmux_wait_for(run, "Terminado OK.", 300000);
    done = true;
    sampler.join();
    ASSERT_TRUE(completed) << tmux_capture(run);
    EXPECT_NE(tmux_capture(run).find("Pass 35 of 35"), std::string::npos);
    memory.expect_flat();

    finish_session("Enter", 1000);
    expect_main_screen();
    tmux_send_keys(run, {"Escape"});
    EXPECT_EQ(tmux_wait_exit(run, 10000), 0);
    EXPECT_NE(read_file(run.dir + "/WIPE.RPT").find("No error found."), std::string::npos);
    for (const std::string& name : names_in(run.dir))
        EXPECT_FALSE(name.rfind("asan", 0) == 0 || name.rfind("ubsan", 0) == 0)
            << name << ":\n" << read_file(run.dir + "/" + name);
}

}
