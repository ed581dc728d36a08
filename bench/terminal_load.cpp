// What the terminal costs: the real program in tmux wiping an image against
// the same pass headless through the library, and the CPU the main screen
// uses while it waits for the operator.
//
//   terminal_load [--size=MiB] [--rounds=n] [--idle=seconds] [--idle-only]
//
// The wipe is the custom method as the dialog offers it: ones, one pass.
// Both rates are taken the same way, from the bytes the process has written
// (/proc/<pid>/io), between 5 % and 95 % of the image, so start-up and the
// closing dialog stay out, one of each a round; the figure is the median of
// the rounds' ratios, beside their spread: the machine is shared. Targets:
// the rate in tmux within 10 % of the headless one, and the waiting main
// screen under 1 % of a CPU. Exit 1 when a target is
// missed, 2 when the measurement itself failed, 77 without tmux.
// --idle-only measures the waiting main screen alone: ctest runs that, as
// the check that the program never spins while it waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drive/drive_record.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/dos.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/memory.h"
#include "session/disks.h"
#include "session/session.h"
#include "bench_tools.h"
#include "support/tmux_harness.h"
#include "wipe/passes.h"

namespace {

struct Options {
    uint64_t size_mib = 1024;
    int rounds = 5;
    int idle_seconds = 60;
    bool idle_only = false;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--size=", 0) == 0) o.size_mib = std::strtoull(a.c_str() + 7, nullptr, 10);
        else if (a.rfind("--rounds=", 0) == 0) o.rounds = std::atoi(a.c_str() + 9);
        else if (a.rfind("--idle=", 0) == 0) o.idle_seconds = std::atoi(a.c_str() + 7);
        else if (a == "--idle-only") o.idle_only = true;
        else return false;
    }
    return o.size_mib >= 16 && o.rounds > 0 && o.idle_seconds > 0;
}

// Bytes the process has handed to write calls, or -1 once it is gone.
int64_t written_bytes(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("wchar:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Samples the written bytes every millisecond and gives the rate in MB/s
// between base + 5 % and base + 95 % of `bytes`, or a negative value when
// the process did not get there within `timeout_s`.
struct RateWatch {
    int pid;
    int64_t base, bytes;
    double timeout_s;
    std::atomic<bool> stop{false};
    double rate = -1;

    void run()
    {
        int64_t low = base + bytes / 20, high = base + bytes - bytes / 20;
        double t_low = -1, w_low = 0, deadline = now() + timeout_s;
        while (!stop && now() < deadline) {
            int64_t w = written_bytes(pid);
            double t = now();
            if (w < 0) return;
            if (t_low < 0 && w >= low) {
                t_low = t;
                w_low = double(w);
            }
            if (w >= high) {
                if (t_low >= 0 && t > t_low) rate = (double(w) - w_low) / (t - t_low) / 1e6;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// The same pass as the custom method's single pass of ones, as a step in
// the middle of a method so that no closing message waits for a key.
double headless_rate(const std::string& image, uint64_t bytes)
{
    setenv("VELQOR_DISKS", image.c_str(), 1);
    std::string error;
    if (linux_disks_open(error) != 0) {
        std::fprintf(stderr, "terminal_load: %s\n", error.c_str());
        return -1;
    }
    probe_drive(session_disks.destination_record, 0);
    double rate = -1;
    if (record_total_sectors(session_disks.destination_record) * 512 == bytes) {
        clear_session_range();
        session.method_custom = 0;
        session.method_dod = 1;
        session.pass_total = 3;
        session.pass_index = 0;
        session.write_sector_number = 0;
        session.write_random = 0;
        session.write_zeros = 0;
        session.write_ones = 1;
        std::memset(session.pattern_text, 0, sizeof session.pattern_text);
        session.clock.start_time = monotonic_seconds();
        RateWatch watch{getpid(), written_bytes(getpid()), int64_t(bytes), 600};
        std::thread sampler([&] { watch.run(); });
        int16_t result = overwrite_pass(session, session_disks.destination_record);
        watch.stop = true;
        sampler.join();
        bool whole = session.current_sector == record_total_sectors(session_disks.destination_record);
        if (result == pass_completed && session.errors.error_count == 0 && whole) rate = watch.rate;
    }
    linux_disks_close();
    return rate;
}

// The real program in tmux: the custom method with its defaults, on the
// only disk. The rate of its pass, or negative when the session went wrong.
double tmux_rate(const std::string& image, uint64_t bytes)
{
    TmuxRun run;
    std::string program = tmux_program_copy(run);
    if (program.empty() || !tmux_start(run, {program}, {"VELQOR_DISKS=" + image})) return -1;
    auto step = [&](const char* text, const char* key) {
        if (!tmux_wait_for(run, text, 10000)) {
            std::fprintf(stderr, "terminal_load: \"%s\" never showed\n%s\n", text, tmux_capture(run).c_str());
            return false;
        }
        tmux_send_keys(run, {key});
        return true;
    };
    if (!step("Esc Sale", "Enter") || !step("Opción de Destrucción", "Enter") ||
        !step("Personalizar opción.", "Enter") || !tmux_wait_for(run, "Borrar Disco 80h.", 10000))
        return -1;
    int pid = tmux_program_pid(run);
    if (pid <= 0) return -1;
    RateWatch watch{pid, written_bytes(pid), int64_t(bytes), 600};
    tmux_send_keys(run, {"Enter"});
    watch.run();
    if (!tmux_wait_for(run, "Terminado OK.", 30000)) {
        std::fprintf(stderr, "terminal_load: the pass did not end well\n%s\n", tmux_capture(run).c_str());
        return -1;
    }
    // Leave as an operator would: no report, then Esc on the main screen.
    if (step("Terminado OK.", "Enter") && step("Quiere guardar archivo de registro?", "Escape")) {
        tmux_wait_for(run, "Esc Sale", 5000);
        tmux_send_keys(run, {"Escape"});
        tmux_wait_exit(run, 5000);
    }
    return watch.rate;
}

// utime + stime of a process, in clock ticks, or -1.
long cpu_ticks(int pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = -1, stime = -1;
    // Fields from the state (3) on; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// The share of one CPU the waiting main screen takes, or negative.
double idle_share(const std::string& image, int seconds)
{
    TmuxRun run;
    std::string program = tmux_program_copy(run);
    if (program.empty() || !tmux_start(run, {program}, {"VELQOR_DISKS=" + image})) return -1;
    if (!tmux_wait_for(run, "Esc Sale", 10000)) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(1));   // start-up is not waiting
    int pid = tmux_program_pid(run);
    long before = pid > 0 ? cpu_ticks(pid) : -1;
    double start = now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long after = cpu_ticks(pid);
    double elapsed = now() - start;
    if (before < 0 || after < 0) return -1;
    tmux_send_keys(run, {"Escape"});
    tmux_wait_exit(run, 5000);
    return double(after - before) / double(sysconf(_SC_CLK_TCK)) / elapsed;
}

std::string first_line(const char* path, const char* key)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// A new image of zeros in /dev/shm (or the temporary directory); "" when
// it cannot be made.
std::string make_image(uint64_t bytes)
{
    struct stat s{};
    std::string dir = stat("/dev/shm", &s) == 0 && S_ISDIR(s.st_mode) ? "/dev/shm" : "/tmp";
    std::string path = dir + "/velqor-load-" + std::to_string(getpid()) + ".img";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return "";
    // Written out, not sparse: the first pass must not pay for the pages.
    std::vector<char> chunk(1 << 20, 0);
    bool ok = true;
    for (uint64_t at = 0; ok && at < bytes; at += chunk.size())
        ok = write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
    close(fd);
    if (!ok) {
        unlink(path.c_str());
        return "";
    }
    return path;
}

// The wipe headless and in tmux, each the best of `rounds`: 0 when the rate
// in tmux is within 10 % of the headless one, 1 when not, 2 when a wipe failed.
int compare_rates(const std::string& image, uint64_t bytes, int rounds)
{
    auto* buffer = static_cast<uint8_t*>(dos_alloc(transfer_buffer_size));
    if (!buffer) return 2;
    transfer_buffer = buffer;
    far_register(segment_transfer, buffer, transfer_buffer_size);
    // The passes write in spans, as the program does.
    open_span_buffer();
    session.mouse_absent = -1;
    std::printf("wipe:    custom method, ones, 1 pass; median of %d rounds\n", rounds);

    std::vector<double> headless, in_tmux, ratios;
    for (int round = 0; round < rounds; ++round) {
        double h = headless_rate(image, bytes), t = tmux_rate(image, bytes);
        std::printf("round %d: headless %.0f MB/s, in tmux %.0f MB/s\n", round + 1, h, t);
        std::fflush(stdout);
        if (h < 0 || t < 0) {
            std::fprintf(stderr, "terminal_load: a wipe failed\n");
            return 2;
        }
        headless.push_back(h);
        in_tmux.push_back(t);
        ratios.push_back(t / h);
    }
    Spread ratio = spread_of(ratios);
    bool met = ratio.median >= 0.9;
    std::printf("wipe rate in tmux / headless: %.0f / %.0f MB/s, ratio %.3f (spread %.3f-%.3f)  (target >= 0.90) %s\n",
                spread_of(in_tmux).median, spread_of(headless).median, ratio.median, ratio.low, ratio.high,
                met ? "met" : "MISSED");
    std::fflush(stdout);
    return met ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: terminal_load [--size=MiB (16 or more)] [--rounds=n] [--idle=seconds] [--idle-only]\n");
        return 2;
    }
    if (!tmux_available()) {
        std::printf("terminal_load: tmux is not installed, nothing measured\n");
        return 77;
    }
    const uint64_t bytes = o.size_mib << 20;
    std::string image = make_image(bytes);
    if (image.empty()) {
        std::fprintf(stderr, "terminal_load: cannot make an image of %llu MiB\n",
                     static_cast<unsigned long long>(o.size_mib));
        return 2;
    }
    std::printf("machine: %s, %ld CPUs\n", first_line("/proc/cpuinfo", "model name").c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("image:   %s, %llu MiB\n", image.c_str(), static_cast<unsigned long long>(o.size_mib));
    int rates = o.idle_only ? 0 : compare_rates(image, bytes, o.rounds);
    if (rates == 2) {
        unlink(image.c_str());
        return 2;
    }

    double share = idle_share(image, o.idle_seconds);
    unlink(image.c_str());
    if (share < 0) {
        std::fprintf(stderr, "terminal_load: the main screen could not be watched\n");
        return 2;
    }
    bool idle_met = share < 0.01;
    std::printf("main screen waiting %d s: %.3f %% of a CPU  (target < 1 %%) %s\n", o.idle_seconds, share * 100,
                idle_met ? "met" : "MISSED");
    return rates == 0 && idle_met ? 0 : 1;
}
