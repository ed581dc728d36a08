// Throughput of the real zero, random, verify and read-back comparison passes, through the Linux
// machine's disks, beside the tools that set the bar, in the same run:
//
//   image mode: over an image file (in /dev/shm by default), beside dd
//   with 32 KiB and 1 MiB blocks writing and reading the same file;
//   block mode (root): over a loop device with direct I/O on a file on the
//   machine's disk, beside fio with 1 MiB requests, 32 and 1 in flight.
//
//   wipe_bench [--mode=image|block|both] [--rounds=n]
//              [--size=MiB] [--image=path] [--device-size=MiB] [--device-dir=path]
//
// Both modes as root, the image mode otherwise. Each figure is the median
// of the rounds (five at least), the tools run before the passes in one
// round and after them in the next; the spread of the ratios stands beside it. Files made are removed, and the loop device detached, however
// the run ends. The screen stays off the terminal.
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_tools.h"
#include "drive/drive_record.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "loop_disk.h"
#include "platform/dos.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/memory.h"
#include "session/disks.h"
#include "session/session.h"
#include "wipe/passes.h"

namespace {

enum class Mode { image, block, both };

struct Options {
    Mode mode = Mode::both;
    int rounds = 5;
    uint64_t size_mib = 1024;
    std::string image;
    uint64_t device_mib = 2048;
    std::string device_dir = "/var/tmp";
};

bool parse(int argc, char** argv, Options& o)
{
    o.image = "/dev/shm/velqor-bench-" + std::to_string(getpid()) + ".img";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v;
        // The text after `name`, when the argument starts with it.
        auto has = [&](const char* name) {
            if (a.rfind(name, 0) != 0) return false;
            v = a.substr(std::strlen(name));
            return true;
        };
        if (has("--mode=")) {
            if (v != "image" && v != "block" && v != "both") return false;
            o.mode = v == "image" ? Mode::image : v == "block" ? Mode::block : Mode::both;
        } else if (has("--rounds=")) o.rounds = std::atoi(v.c_str());
        else if (has("--size=")) o.size_mib = std::strtoull(v.c_str(), nullptr, 10);
        else if (has("--image=")) o.image = v;
        else if (has("--device-size=")) o.device_mib = std::strtoull(v.c_str(), nullptr, 10);
        else if (has("--device-dir=")) o.device_dir = v;
        else return false;
    }
    return o.size_mib > 0 && o.device_mib > 0 && o.rounds >= 5 && !o.image.empty() && !o.device_dir.empty();
}

// The disk the passes run on, opened as the program opens VELQOR_DISKS.
bool open_disk(const std::string& path, uint64_t bytes, std::string& why)
{
    setenv("VELQOR_DISKS", path.c_str(), 1);
    if (linux_disks_open(why) != 0) return false;
    session.mouse_absent = -1;
    probe_drive(session_disks.destination_record, 0);
    if (record_total_sectors(session_disks.destination_record) == bytes / 512) return true;
    why = path + " does not probe at its size";
    linux_disks_close();
    return false;
}

// One pass as a method step in the middle of a method, so that no closing
// message waits for a key. "0" is how the methods ask for zeros. Seconds,
// or negative when the pass failed or stopped short.
double run_pass(bool verify, const char* pattern, int16_t random)
{
    clear_session_range();
    session.method_custom = 0;
    session.method_dod = 1;
    session.pass_total = 3;
    session.pass_index = 0;
    session.write_sector_number = 0;
    session.write_random = random;
    std::memset(session.pattern_text, 0, sizeof session.pattern_text);
    std::strncpy(session.pattern_text, pattern, sizeof session.pattern_text - 1);
    session.clock.start_time = monotonic_seconds();
    double start = now();
    int16_t result = verify ? verify_pass(session, session_disks.destination_record) : overwrite_pass(session, session_disks.destination_record);
    double seconds = now() - start;
    bool whole = session.current_sector == record_total_sectors(session_disks.destination_record);
    if (result != pass_completed || session.errors.error_count != 0 || !whole) return -1;
    return seconds;
}

// The read-back comparison with the overwrite pass just run, in the same way.
double compare_whole()
{
    clear_session_range();
    session.pass_total = 3;
    session.pass_index = 0;
    session.clock.start_time = monotonic_seconds();
    double start = now();
    int16_t result = compare_pass(session, session_disks.destination_record, false);
    double seconds = now() - start;
    bool whole = session.current_sector == record_total_sectors(session_disks.destination_record);
    if (result != pass_completed || session.errors.error_count != 0 || !whole) return -1;
    return seconds;
}

double zero_pass() { return run_pass(false, "0", 0); }
double random_pass() { return run_pass(false, "", 1); }
double verify_whole() { return run_pass(true, "", 0); }

// True when the first `bytes` of `path` are all zero: the zero pass wrote.
// The pages read are dropped again, so that no later run meets them.
bool holds_zeros(const std::string& path, uint64_t bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> chunk(1 << 20);
    uint64_t total = 0;
    bool zeros = true;
    while (zeros && total < bytes) {
        ssize_t n = pread(fd, chunk.data(), size_t(std::min<uint64_t>(chunk.size(), bytes - total)), off_t(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && zeros; ++i) zeros = chunk[size_t(i)] == 0;
        total += uint64_t(n);
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    return zeros && total == bytes;
}

double seconds_of(const std::vector<std::string>& args)
{
    double start = now();
    return run_program(args) ? now() - start : -1;
}

// Seconds for dd to write the image through and to read it back. Written
// with fdatasync, as a pass flushes at the disk's last sector.
double dd_write(const Options& o, bool big)
{
    return seconds_of({"dd", "if=/dev/zero", "of=" + o.image, big ? "bs=1M" : "bs=32K",
                       "count=" + std::to_string(big ? o.size_mib : o.size_mib * 32), "conv=notrunc,fdatasync"});
}

double dd_read(const Options& o, bool big)
{
    return seconds_of({"dd", "if=" + o.image, "of=/dev/null", big ? "bs=1M" : "bs=32K"});
}

// MB/s of fio over the whole device with 1 MiB direct requests, `depth` in
// flight; writes end with an fsync, as a pass ends with a flush. Negative
// when fio failed. io_uring, or libaio where this fio lacks it.
double fio_rate(const std::string& device, uint64_t bytes, bool write, int depth, std::string& engine)
{
    const char* rw = write ? "write" : "read";
    for (;;) {
        std::vector<std::string> args = {"fio", "--name=bench", "--filename=" + device, std::string("--rw=") + rw,
                                         "--bs=1M", "--iodepth=" + std::to_string(depth), "--ioengine=" + engine,
                                         "--direct=1", "--size=" + std::to_string(bytes), "--output-format=json"};
        if (write) args.push_back("--end_fsync=1");
        std::string json;
        if (run_program(args, &json)) {
            double rate = json_number(json, rw, "bw_bytes"), moved = json_number(json, rw, "io_bytes");
            return rate > 0 && moved == double(bytes) ? rate / 1e6 : -1;
        }
        if (engine != "io_uring") return -1;
        engine = "libaio";
    }
}

// One comparison of a pass; a target of 0 is there for context only.
struct Against {
    const char* name;
    int figure;
    double target;
};
struct Row {
    const char* pass;
    int figure;
    std::vector<Against> against;
};

// MB/s of each figure, one per round, in the order of the rounds.
using Rates = std::vector<std::vector<double>>;

// Each pass's median rate beside the median of the other's, and the median
// of the ratios of the two as measured in the same round, with their spread
// (lowest to highest): a busy neighbour slows one round, not the figure.
// True when every target was met by the median ratio.
bool print_table(const std::vector<Row>& rows, const Rates& rates)
{
    std::printf("%-12s %8s   %-20s %8s %6s %11s  %s\n", "pass", "MB/s", "against", "MB/s", "ratio", "spread",
                "target");
    bool all = true;
    for (const Row& r : rows) {
        bool first = true;
        for (const Against& a : r.against) {
            std::vector<double> ratios;
            for (size_t i = 0; i < rates[size_t(r.figure)].size(); ++i)
                ratios.push_back(rates[size_t(r.figure)][i] / rates[size_t(a.figure)][i]);
            Spread ratio = spread_of(ratios);
            if (first) std::printf("%-12s %8.0f", r.pass, spread_of(rates[size_t(r.figure)]).median);
            else std::printf("%-12s %8s", "", "");
            std::printf("   %-20s %8.0f %6.2f %5.2f-%-5.2f", a.name, spread_of(rates[size_t(a.figure)]).median,
                        ratio.median, ratio.low, ratio.high);
            if (a.target > 0) {
                bool met = ratio.median >= a.target;
                all = all && met;
                std::printf("  >= %.2f %s", a.target, met ? "met" : "MISSED");
            }
            std::printf("\n");
            first = false;
        }
    }
    std::printf("\n");
    return all;
}

// Adds a round's seconds as rates; false when a run failed.
bool add_round(Rates& rates, const double* seconds, double mb)
{
    for (size_t i = 0; i < rates.size(); ++i)
        if (seconds[i] <= 0) return false;
    for (size_t i = 0; i < rates.size(); ++i) rates[i].push_back(mb / seconds[i]);
    return true;
}

enum ImageFigure {
    dd32_write, dd1m_write, image_zero, image_random, dd32_read, dd1m_read, image_verify, image_compare_random,
    image_compare_zero, image_figures
};

// 0 when every target was met, 3 when one was missed, 1 on a failure.
int measure_image(const Options& o)
{
    std::string why;
    if (dd_write(o, true) < 0) {
        std::fprintf(stderr, "wipe_bench: cannot write the image (is dd installed, is there room?)\n");
        return 1;
    }
    if (!open_disk(o.image, o.size_mib << 20, why)) {
        std::fprintf(stderr, "wipe_bench: %s\n", why.c_str());
        return 1;
    }
    const double mb = double(o.size_mib << 20) / 1e6;
    Rates rates(image_figures);
    for (int round = 0; round < o.rounds; ++round) {
        double t[image_figures] = {};
        // dd before the passes in one round and after them in the next, so
        // that a load that comes and goes weighs on both alike.
        const bool dd_first = round % 2 == 0;
        auto writes = [&] {
            t[dd32_write] = dd_write(o, false);
            t[dd1m_write] = dd_write(o, true);
        };
        auto reads = [&] {
            t[dd32_read] = dd_read(o, false);
            t[dd1m_read] = dd_read(o, true);
        };
        if (dd_first) writes();
        t[image_random] = random_pass();
        t[image_compare_random] = compare_whole();
        t[image_zero] = zero_pass();
        t[image_compare_zero] = compare_whole();
        if (t[image_zero] >= 0 && !holds_zeros(o.image, o.size_mib << 20)) t[image_zero] = -1;
        if (!dd_first) writes();
        if (dd_first) reads();
        t[image_verify] = verify_whole();
        if (!dd_first) reads();
        if (!add_round(rates, t, mb)) {
            linux_disks_close();
            std::fprintf(stderr, "wipe_bench: a pass, the zeros' check or a dd run failed on the image\n");
            return 1;
        }
    }
    linux_disks_close();
    std::printf("image: %s, %llu MiB, median of %d rounds\n", o.image.c_str(),
                static_cast<unsigned long long>(o.size_mib), o.rounds);
    const Against small_write{"dd bs=32K write", dd32_write, 0}, big_write{"dd bs=1M write", dd1m_write, 1.0};
    bool met = print_table({{"zero pass", image_zero, {small_write, big_write}},
                            {"random pass", image_random, {small_write, big_write}},
                            {"verify pass", image_verify,
                             {{"dd bs=32K read", dd32_read, 0}, {"dd bs=1M read", dd1m_read, 1.0}}},
                            // Reading back and making the data again: no target, beside the verify
                            // pass. On a 512 MiB image in /dev/shm (EPYC, 15 CPUs) it ran at 0.87 of
                            // the verify pass's rate over zeros and 0.62 over random data, where
                            // making the generator's bytes again costs as much as reading them.
                            {"compare rnd", image_compare_random,
                             {{"verify pass", image_verify, 0}, {"dd bs=1M read", dd1m_read, 0}}},
                            {"compare zero", image_compare_zero,
                             {{"verify pass", image_verify, 0}, {"dd bs=1M read", dd1m_read, 0}}}},
                           rates);
    return met ? 0 : 3;
}

int image_mode(const Options& o)
{
    // Never overwrite a file that was there before.
    int fd = open(o.image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "wipe_bench: %s: %s\n", o.image.c_str(), std::strerror(errno));
        return 1;
    }
    close(fd);
    remove_on_signal(o.image);
    int status = measure_image(o);
    unlink(o.image.c_str());
    remove_on_signal("");
    return status;
}

enum BlockFigure {
    fio_write32, fio_write1, block_zero, block_random, fio_read32, fio_read1, block_verify, block_compare,
    block_figures
};

// 0 when every target was met, 3 when one was missed, 1 on a failure.
int measure_block(const Options& o, const LoopDisk& disk, std::string& engine)
{
    const uint64_t bytes = o.device_mib << 20;
    std::string why;
    if (!open_disk(disk.device, bytes, why)) {
        std::fprintf(stderr, "wipe_bench: %s\n", why.c_str());
        return 1;
    }
    const double mb = double(bytes) / 1e6;
    Rates rates(block_figures);
    for (int round = 0; round < o.rounds; ++round) {
        // fio gives its rate, the passes their seconds: all as seconds here.
        auto fio_seconds = [&](bool write, int depth) {
            double rate = fio_rate(disk.device, bytes, write, depth, engine);
            return rate > 0 ? mb / rate : -1;
        };
        double t[block_figures] = {};
        const bool fio_first = round % 2 == 0;
        auto writes = [&] {
            t[fio_write32] = fio_seconds(true, 32);
            t[fio_write1] = fio_seconds(true, 1);
        };
        auto reads = [&] {
            t[fio_read32] = fio_seconds(false, 32);
            t[fio_read1] = fio_seconds(false, 1);
        };
        if (fio_first) writes();
        t[block_random] = random_pass();
        t[block_compare] = compare_whole();
        t[block_zero] = zero_pass();
        if (t[block_zero] >= 0 && !holds_zeros(disk.device, bytes)) t[block_zero] = -1;
        if (!fio_first) writes();
        if (fio_first) reads();
        t[block_verify] = verify_whole();
        if (!fio_first) reads();
        if (!add_round(rates, t, mb)) {
            linux_disks_close();
            std::fprintf(stderr, "wipe_bench: a pass, the zeros' check or a fio run failed on %s\n",
                         disk.device.c_str());
            return 1;
        }
    }
    linux_disks_close();
    std::printf("block device: %s%s over a %llu MiB file in %s (%s), median of %d rounds; fio %s\n",
                disk.device.c_str(), disk.direct ? " with direct I/O" : "",
                static_cast<unsigned long long>(o.device_mib),
                o.device_dir.c_str(), disk.file_system.c_str(), o.rounds, engine.c_str());
    const Against one_write{"fio write 1M x1", fio_write1, 0};
    bool met = print_table({{"zero pass", block_zero, {{"fio write 1M x32", fio_write32, 1.0}, one_write}},
                            {"random pass", block_random, {{"fio write 1M x32", fio_write32, 1.0}, one_write}},
                            {"verify pass", block_verify, {{"fio read 1M x32", fio_read32, 1.0},
                                                           {"fio read 1M x1", fio_read1, 0}}},
                            // The /V read-back over the random pass: read ahead while the
                            // generator makes the expected bytes again.
                            {"compare rnd", block_compare, {{"fio read 1M x32", fio_read32, 0.9}}}},
                           rates);
    return met ? 0 : 3;
}

constexpr int not_run = -1;

// As measure_block, or not_run when a tool it needs is missing.
int block_mode(const Options& o)
{
    for (const char* tool : {"fio", "losetup"})
        if (!on_path(tool)) {
            std::printf("block mode: %s is missing (scripts/install-deps installs it); not run\n\n", tool);
            return not_run;
        }
    LoopDisk disk;
    std::string why;
    if (!loop_disk_create(o.device_dir, o.device_mib << 20, disk, why)) {
        std::fprintf(stderr, "wipe_bench: block mode: %s\n", why.c_str());
        return 1;
    }
    if (disk.in_memory)
        std::printf("note: %s is %s, in memory: no disk lies under the loop device\n", o.device_dir.c_str(),
                    disk.file_system.c_str());
    if (!disk.direct)
        std::printf("note: %s reads and writes its file through the page cache, not with direct I/O\n",
                    disk.device.c_str());
    std::string engine = "io_uring";
    int status = measure_block(o, disk, engine);
    if (!loop_disk_release(disk, why)) std::fprintf(stderr, "wipe_bench: %s\n", why.c_str());
    return status;
}

std::string first_line(const char* path, const char* key)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

void print_machine()
{
    utsname u{};
    uname(&u);
    std::printf("machine: %s, %ld CPUs, %s %s\n\n", first_line("/proc/cpuinfo", "model name").c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), u.sysname, u.release);
}

}

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: wipe_bench [--mode=image|block|both] [--rounds=n (5 or more)]\n"
                             "                  [--size=MiB] [--image=path] [--device-size=MiB] [--device-dir=path]\n");
        return 2;
    }
    bool root = geteuid() == 0;
    cleanup_on_signal();
    print_machine();
    if (o.mode != Mode::image && !root) {
        std::printf("block mode: needs root (a loop device); running the image mode\n\n");
        o.mode = Mode::image;
    }

    auto* buffer = static_cast<uint8_t*>(dos_alloc(transfer_buffer_size));
    if (!buffer) {
        std::fprintf(stderr, "wipe_bench: no memory for the transfer buffer\n");
        return 1;
    }
    transfer_buffer = buffer;
    far_register(segment_transfer, buffer, transfer_buffer_size);
    // The passes write in spans, as the program does.
    open_span_buffer();

    int image = o.mode != Mode::block ? image_mode(o) : 0;
    int block = o.mode != Mode::image ? block_mode(o) : 0;
    // Without its tools the block mode leaves the image mode's answer, when
    // both were asked for.
    if (block == not_run) block = o.mode == Mode::block ? 1 : 0;
    if (image == 1 || block == 1) return 1;
    return std::max(image, block);
}
