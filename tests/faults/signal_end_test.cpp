// The real binary ended by signals from outside: every signal whose default
// ends a process gives the terminal back and flushes the disks, and one that
// cuts a pass short names the disk left partly overwritten. A file size
// limit fails the writes past it instead of ending the program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/request_log.h"
#include "support/session_driver.h"
#include "support/session_files.h"

#ifndef SYS_cachestat
#define SYS_cachestat 451
#endif

namespace {

// Nine passes over it outlast the test's hold on the first of them.
constexpr uint64_t pass_disk_sectors = 256 * 2048;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

char process_state(int pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Pages of the file written but not yet on the medium; -1 on a kernel
// without cachestat.
long long unflushed_pages(const std::string& path)
{
    struct {
        uint64_t offset, length;
    } range{0, 0};
    struct {
        uint64_t cache, dirty, writeback, evicted, recently_evicted;
    } st{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    long rc = syscall(SYS_cachestat, fd, &range, &st, 0);
    close(fd);
    return rc == 0 ? (long long)(st.dirty + st.writeback) : -1;
}

std::string cut_short_line(const std::string& disk)
{
    return "velqor: " + disk + " (80h): was being written and is only partly overwritten";
}

class SignalEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_FALSE(run.dir.empty());
        // On the run's own file system, not tmpfs: its pages show a flush.
        disk = run.dir + "/disk.img";
        log = run.dir + "/disk.log";
    }

    void start(uint64_t sectors, std::vector<std::string> env)
    {
        ASSERT_TRUE(make_image(disk, sectors, false));
        program = tmux_program_copy(run);
        ASSERT_FALSE(program.empty());
        env.insert(env.end(), {"VELQOR_DISKS=" + disk, "LC_ALL=C", "LANG=C"});
        ASSERT_TRUE(tmux_start(run, {program}, env));
        ASSERT_TRUE(tmux_wait_for(run, "Esc Sale", 10000)) << tmux_capture(run);
        pid = tmux_program_pid(run);
        ASSERT_GT(pid, 0);
    }

    // Nine passes of ones, held with SIGSTOP once the first write is
    // logged, so that a signal sent next surely lands inside a pass.
    void hold_in_a_pass()
    {
        start(pass_disk_sectors, {"VELQOR_DISK_LOG=" + log});
        if (HasFatalFailure()) return;
        tmux_send_keys(run, {"Enter"});
        ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"Enter"})) << tmux_capture(run);
        ASSERT_TRUE(tmux_wait_for(run, "Personalizar opción.", 5000)) << tmux_capture(run);
        for (const char* key : {"M-u", "M-d", "9", "M-o"}) {
            tmux_send_keys(run, {key});
            sleep_ms(50);
        }
        ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter"})) << tmux_capture(run);
        for (int waited = 0; furthest_write(log) == 0 && waited < 10000; waited += 10) sleep_ms(10);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        // A write blocked in the kernel takes the stop only when it returns.
        for (int waited = 0; process_state(pid) != 'T' && waited < 30000; waited += 5) sleep_ms(5);
        ASSERT_EQ(process_state(pid), 'T');
        ASSERT_GT(furthest_write(log), 0u);
        ASSERT_EQ(tmux_capture(run).find("Terminado"), std::string::npos) << "the passes had already ended";
    }

    // What the pane shows once the program has gone: standard error.
    std::string after_exit() { return tmux_capture(run, false, true); }

    TmuxRun run;
    std::string disk, log, program;
    int pid = -1;
};

struct EndCase {
    const char* name;
    int signal;
    bool crash;     // only the terminal given back, then the default action
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class EndingSignal : public SignalEnd, public testing::WithParamInterface<EndCase> {};

TEST_P(EndingSignal, InAPassGivesTheTerminalBackAndNamesThePartlyOverwrittenDisk)
{
    const EndCase& c = GetParam();
    hold_in_a_pass();
    if (HasFatalFailure()) return;
    if (c.crash) {
        rlimit none{0, 0};
        prlimit(pid, RLIMIT_CORE, &none, nullptr);     // no core file of a crash asked for
    }
    ASSERT_EQ(kill(pid, c.signal), 0);
    kill(pid, SIGCONT);
    EXPECT_EQ(tmux_wait_exit(run, 30000), 128 + c.signal) << after_exit();
    expect_terminal_given_back(run);
    std::string shown = after_exit();
    EXPECT_EQ(count_of(shown, cut_short_line(disk)), 1u) << shown;
    if (!c.crash) {
        long long pages = unflushed_pages(disk);
        if (pages >= 0) {
            EXPECT_EQ(pages, 0) << "written but not flushed";
        }
    }
    // Every write the program was told was done is on the image.
    std::string image = read_file(disk);
    size_t ones = image.find_first_not_of('\xFF');
    EXPECT_GE(ones == std::string::npos ? image.size() : ones, furthest_write(log) * 512);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignal,
    testing::Values(EndCase{"Quit", SIGQUIT, false}, EndCase{"User1", SIGUSR1, false},
                    EndCase{"User2", SIGUSR2, false}, EndCase{"CpuLimit", SIGXCPU, false},
                    EndCase{"Alarm", SIGALRM, false}, EndCase{"VirtualAlarm", SIGVTALRM, false},
                    EndCase{"Profiling", SIGPROF, false}, EndCase{"Trap", SIGTRAP, false},
                    EndCase{"Poll", SIGIO, false}, EndCase{"Power", SIGPWR, false},
                    EndCase{"StackFault", SIGSTKFLT, false}, EndCase{"Term", SIGTERM, false},
                    EndCase{"Interrupt", SIGINT, false}, EndCase{"RealTimeFirst", SIGRTMIN, false},
                    EndCase{"RealTimeNext", SIGRTMIN + 1, false}, EndCase{"RealTimeLast", SIGRTMAX, false},
                    EndCase{"Segfault", SIGSEGV, true}, EndCase{"BadSystemCall", SIGSYS, true},
                    EndCase{"Abort", SIGABRT, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Once the passes have ended and the program waits for the operator, no
// pass is running, and a signal says nothing of one.
TEST_F(SignalEnd, AfterThePassesNamesNoDisk)
{
    start(4096, {});
    if (HasFatalFailure()) return;
    PassWatch watch = start_dod_session(run, 30000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    ASSERT_NE(watch.last_screen.find("Terminado OK."), std::string::npos) << watch.last_screen;
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    EXPECT_EQ(tmux_wait_exit(run, 10000), 128 + SIGUSR1);
    expect_terminal_given_back(run);
    EXPECT_EQ(after_exit().find("partly overwritten"), std::string::npos) << after_exit();
    // No question was answered: no report and none of the session's files.
    EXPECT_FALSE(std::filesystem::exists(run.dir + "/WIPE.RPT"));
    EXPECT_TRUE(session_files_in(run.dir).empty());
}

// Where the operator stands when the program ends, after stopping the
// passes of ones at "Parar Ya?..": the disk's session did not run every
// pass, so it is named however the program ends.
struct StoppedCase {
    const char* name;
    std::vector<std::string> keys;      // after the stop question shows, each once its screen shows
    const char* waits_at;               // the screen the signal comes at
    int signal;                         // 0: left with Esc from the main screen
};
void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

class StoppedSession : public SignalEnd, public testing::WithParamInterface<StoppedCase> {};

TEST_P(StoppedSession, NamesThePartlyOverwrittenDiskOnLeaving)
{
    const StoppedCase& c = GetParam();
    start(pass_disk_sectors, {});
    if (HasFatalFailure()) return;
    tmux_send_keys(run, {"Enter"});
    ASSERT_TRUE(send_when(run, "Opción de Destrucción", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Personalizar opción.", 5000)) << tmux_capture(run);
    for (const char* key : {"M-u", "M-d", "9", "M-o"}) {
        tmux_send_keys(run, {key});
        sleep_ms(50);
    }
    ASSERT_TRUE(send_when(run, "Está seguro?", {"Enter"})) << tmux_capture(run);
    ASSERT_TRUE(send_when(run, "Limpio", {"Escape"})) << tmux_capture(run);
    ASSERT_TRUE(tmux_wait_for(run, "Parar Ya?..", 10000)) << tmux_capture(run);
    ASSERT_EQ(tmux_capture(run).find("Terminado"), std::string::npos) << "the passes had already ended";
    const char* const screens[] = {"Parar Ya?..", "Finalizado.", "Quiere guardar archivo de registro?",
                                   "Seleccione el disco a borrar"};
    for (size_t i = 0; i < c.keys.size(); ++i) {
        ASSERT_TRUE(tmux_wait_for(run, screens[i], 10000)) << tmux_capture(run);
        if (i > 0) {
            ASSERT_TRUE(wait_gone(run, screens[i - 1])) << tmux_capture(run);
        }
        tmux_send_keys(run, {c.keys[i]});
    }
    if (c.signal) {
        ASSERT_TRUE(tmux_wait_for(run, c.waits_at, 10000)) << tmux_capture(run);
        sleep_ms(100);      // the program waits for the operator
        ASSERT_EQ(kill(pid, c.signal), 0);
    }
    EXPECT_EQ(tmux_wait_exit(run, 10000), c.signal ? 128 + c.signal : 0) << after_exit();
    expect_terminal_given_back(run);
    EXPECT_EQ(count_of(after_exit(), cut_short_line(disk)), 1u) << after_exit();
}

INSTANTIATE_TEST_SUITE_P(
    Points, StoppedSession,
    testing::Values(StoppedCase{"TermAtTheStopQuestion", {}, "Parar Ya?..", SIGTERM},
                    StoppedCase{"HangUpAtTheStopQuestion", {}, "Parar Ya?..", SIGHUP},
                    StoppedCase{"TermAfterTheStop", {"Enter"}, "Finalizado.", SIGTERM},
                    StoppedCase{"HangUpAtTheReportQuestion", {"Enter", "Enter"}, "Quiere guardar", SIGHUP},
                    StoppedCase{"LeftWithEsc", {"Enter", "Enter", "Escape", "Escape"}, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A limit on file size that ends inside a sector: the writes up to it are
// done (the last one short), every sector from the one it cuts on fails as
// a write in each pass and in the report, and the program goes on.
TEST_F(SignalEnd, FileSizeLimitFailsTheSectorsPastItAndTheProgramGoesOn)
{
    constexpr uint64_t sectors = 8192, whole = sectors - 100;
    constexpr off_t limit = off_t(whole * 512 + 1000);
    start(sectors, {});
    if (HasFatalFailure()) return;
    rlimit file_size{rlim_t(limit), rlim_t(limit)};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &file_size, nullptr), 0) << std::strerror(errno);

    PassWatch watch = start_dod_session(run, 60000);
    ASSERT_TRUE(watch.ended) << watch.last_screen;
    EXPECT_NE(watch.last_screen.find("Terminado con errores."), std::string::npos) << watch.last_screen;
    ASSERT_TRUE(save_report(run)) << tmux_capture(run);
    std::string report = wait_for_report(run.dir + "/WIPE.RPT", 10000);
    ASSERT_TRUE(send_when(run, "Seleccione el disco a borrar", {"Escape"})) << tmux_capture(run);
    EXPECT_EQ(tmux_wait_exit(run, 10000), 0) << after_exit();
    expect_terminal_given_back(run);

    // The sector the limit cuts and all after it, once in each of the three passes.
    const uint64_t failing = sectors - whole - 1;
    std::multiset<uint64_t> failed;
    for (const std::string& line : report_lines(report)) {
        unsigned long long lba = 0;
        if (line.ends_with("  - Write error") && std::sscanf(line.c_str(), "%llu", &lba) == 1) failed.insert(lba);
    }
    EXPECT_NE(report.find(std::to_string(3 * failing) + " errors found:"), std::string::npos) << report;
    EXPECT_EQ(failed.size(), 3 * failing) << report;
    for (uint64_t lba = whole + 1; lba < sectors; ++lba) EXPECT_EQ(failed.count(lba), 3u) << "sector " << lba;

    std::string image = read_file(disk);
    ASSERT_EQ(image.size(), sectors * 512);
    EXPECT_EQ(image.find_first_not_of('\0', size_t(limit)), std::string::npos) << "written past the limit";
    for (uint64_t lba = 0; lba <= whole; ++lba)
        if (!looks_random(reinterpret_cast<const uint8_t*>(image.data() + lba * 512))) {
            ADD_FAILURE() << "sector " << lba << " below the limit was not overwritten by the last pass";
            break;
        }
}

}
