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
// Both modes as root, the image mode otherwise. Each figure is the best of
// the rounds. Files made are removed, and the loop device detached, however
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
    int rounds = 3;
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
    return o.size_mib > 0 && o.device_mib > 0 && o.rounds > 0 && !o.image.empty() && !o.device_dir.empty();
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
    int16_t result = verify ? verify_pass(session_disks.destination_record) : overwrite_pass(session_disks.destination_record);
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
    int16_t result = compare_pass(session_disks.destination_record, false);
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

// True when every target was met.
bool print_table(const std::vector<Row>& rows, const double* rate)
{
    std::printf("%-12s %8s   %-20s %8s %6s  %s\n", "pass", "MB/s", "against", "MB/s", "ratio", "target");
    bool all = true;
    for (const Row& r : rows) {
        bool first = true;
        for (const Against& a : r.against) {
            double ratio = rate[r.figure] / rate[a.figure];
            if (first) std::printf("%-12s %8.0f", r.pass, rate[r.figure]);
            else std::printf("%-12s %8s", "", "");
            std::printf("   %-20s %8.0f %6.2f", a.name, rate[a.figure], ratio);
            if (a.target > 0) {
                bool met = ratio >= a.target;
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

// Keeps the best of the rounds; false when a run failed.
bool keep_best(double* best, const double* seconds, int n, double mb)
{
    for (int i = 0; i < n; ++i) {
        if (seconds[i] < 0) return false;
        best[i] = std::max(best[i], mb / seconds[i]);
    }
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
    double best[image_figures] = {};
    for (int round = 0; round < o.rounds; ++round) {
        double t[image_figures] = {dd_write(o, false), dd_write(o, true), -1, random_pass(), -1, -1, -1, -1, -1};
        t[image_compare_random] = compare_whole();
        t[image_zero] = zero_pass();
        t[image_compare_zero] = compare_whole();
        if (t[image_zero] >= 0 && !holds_zeros(o.image, o.size_mib << 20)) t[image_zero] = -1;
        t[dd32_read] = dd_read(o, false);
        t[dd1m_read] = dd_read(o, true);
        t[image_verify] = verify_whole();
        if (!keep_best(best, t, image_figures, mb)) {
            linux_disks_close();
            std::fprintf(stderr, "wipe_bench: a pass, the zeros' check or a dd run failed on the image\n");
            return 1;
        }
    }
    linux_disks_close();
    std::printf("image: %s, %llu MiB, best of %d rounds\n", o.image.c_str(),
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
                           best);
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
    fio_write32, fio_write1, block_zero, block_random, fio_read32, fio_read1, block_verify, block_figures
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
    double best[block_figures] = {};
    for (int round = 0; round < o.rounds; ++round) {
        double rate[block_figures] = {fio_rate(disk.device, bytes, true, 32, engine), 0, 0, 0, 0, 0, 0};
        rate[fio_write1] = fio_rate(disk.device, bytes, true, 1, engine);
        double t[3] = {random_pass(), zero_pass(), -1};
        if (t[1] >= 0 && !holds_zeros(disk.device, bytes)) t[1] = -1;
        rate[fio_read32] = fio_rate(disk.device, bytes, false, 32, engine);
        rate[fio_read1] = fio_rate(disk.device, bytes, false, 1, engine);
        t[2] = verify_whole();
        // The passes give seconds, fio its rate.
        rate[block_random] = t[0] > 0 ? mb / t[0] : -1;
        rate[block_zero] = t[1] > 0 ? mb / t[1] : -1;
        rate[block_verify] = t[2] > 0 ? mb / t[2] : -1;
        for (int i = 0; i < block_figures; ++i) {
            if (rate[i] < 0) {
                linux_disks_close();
                std::fprintf(stderr, "wipe_bench: a pass, the zeros' check or a fio run failed on %s\n",
                             disk.device.c_str());
                return 1;
            }
            best[i] = std::max(best[i], rate[i]);
        }
    }
    linux_disks_close();
    std::printf("block device: %s%s over a %llu MiB file in %s (%s), best of %d rounds; fio %s\n",
                disk.device.c_str(), disk.direct ? " with direct I/O" : "",
                static_cast<unsigned long long>(o.device_mib),
                o.device_dir.c_str(), disk.file_system.c_str(), o.rounds, engine.c_str());
    const Against one_write{"fio write 1M x1", fio_write1, 0};
    bool met = print_table({{"zero pass", block_zero, {{"fio write 1M x32", fio_write32, 0.75}, one_write}},
                            {"random pass", block_random, {{"fio write 1M x32", fio_write32, 0.65}, one_write}},
                            {"verify pass", block_verify, {{"fio read 1M x32", fio_read32, 0.75},
                                                           {"fio read 1M x1", fio_read1, 0}}}},
                           best);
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
        std::fprintf(stderr, "usage: wipe_bench [--mode=image|block|both] [--rounds=n]\n"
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
