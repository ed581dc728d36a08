// Throughput of the real overwrite and verify passes, through the Linux
// machine's disks, over an image file (in /dev/shm by default), beside dd
// with 32 KiB blocks writing and reading the same file in the same run.
//
//   wipe_bench [--size=MiB] [--image=path] [--rounds=n]
//
// The image must not exist: it is created, used and removed. Each figure is
// the best of the rounds. The screen stays off the terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "drive/drive_record.h"
#include "drive/span_disk.h"
#include "drive/transfer_buffer.h"
#include "platform/dos.h"
#include "platform/linux/disk_list.h"
#include "platform/memory.h"
#include "session/disks.h"
#include "session/session.h"
#include "wipe/passes.h"

namespace {

struct Options {
    uint64_t size_mib = 1024;
    std::string image;
    int rounds = 3;
};

bool parse(int argc, char** argv, Options& o)
{
    o.image = "/dev/shm/velqor-bench-" + std::to_string(getpid()) + ".img";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--size=", 0) == 0) o.size_mib = std::strtoull(a.c_str() + 7, nullptr, 10);
        else if (a.rfind("--image=", 0) == 0) o.image = a.substr(8);
        else if (a.rfind("--rounds=", 0) == 0) o.rounds = std::atoi(a.c_str() + 9);
        else return false;
    }
    return o.size_mib > 0 && o.rounds > 0 && !o.image.empty();
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds dd took, or a negative value when it failed. No shell: the path
// is one argument whatever it holds.
double run_dd(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = now();
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execvp("dd", argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return now() - start;
}

double dd_write(const Options& o)
{
    return run_dd({"dd", "if=/dev/zero", "of=" + o.image, "bs=32K", "count=" + std::to_string(o.size_mib * 32),
                   "conv=notrunc"});
}

double dd_read(const Options& o) { return run_dd({"dd", "if=" + o.image, "of=/dev/null", "bs=32K"}); }

// One pass as a method step in the middle of a method, so that no closing
// message waits for a key. Seconds, or negative when the pass failed.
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
    session.clock.start_time = calendar_seconds();
    double start = now();
    int16_t result = verify ? verify_pass(session_disks.destination_record) : overwrite_pass(session_disks.destination_record);
    double seconds = now() - start;
    bool whole = session.current_sector == record_total_sectors(session_disks.destination_record);
    if (result != pass_completed || session.errors.error_count != 0 || !whole) return -1;
    return seconds;
}

// True when every byte of the image is b.
bool image_holds(const Options& o, uint8_t b)
{
    std::ifstream in(o.image, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    uint64_t total = 0;
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            if (uint8_t(chunk[size_t(i)]) != b) return false;
        total += uint64_t(in.gcount());
    }
    return total == o.size_mib << 20;
}

std::string first_line(const char* path, const char* key)
{
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

void print_machine(const Options& o)
{
    utsname u{};
    uname(&u);
    std::printf("machine: %s, %ld CPUs, %s %s\n", first_line("/proc/cpuinfo", "model name").c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), u.sysname, u.release);
    std::printf("image:   %s, %llu MiB, best of %d rounds\n\n", o.image.c_str(),
                static_cast<unsigned long long>(o.size_mib), o.rounds);
}

int fail(const Options& o, const char* what)
{
    std::fprintf(stderr, "wipe_bench: %s\n", what);
    linux_disks_close();
    unlink(o.image.c_str());
    return 1;
}

}

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: wipe_bench [--size=MiB] [--image=path] [--rounds=n]\n");
        return 2;
    }
    // Never overwrite a file that was there before.
    int fd = open(o.image.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "wipe_bench: %s: %s\n", o.image.c_str(), std::strerror(errno));
        return 1;
    }
    bool sized = ftruncate(fd, off_t(o.size_mib << 20)) == 0;
    close(fd);
    if (!sized || dd_write(o) < 0) return fail(o, "cannot create the image (is dd installed, is there room?)");

    setenv("VELQOR_DISKS", o.image.c_str(), 1);
    std::string error;
    if (linux_disks_open(error) != 0) return fail(o, error.c_str());
    auto* buffer = static_cast<uint8_t*>(dos_alloc(transfer_buffer_size));
    if (!buffer) return fail(o, "no memory for the transfer buffer");
    transfer_buffer = buffer;
    far_register(segment_transfer, buffer, transfer_buffer_size);
    open_span_buffer();
    session.mouse_absent = -1;
    probe_drive(session_disks.destination_record, 0);
    if (record_total_sectors(session_disks.destination_record) != (o.size_mib << 20) / 512)
        return fail(o, "the image does not probe at its size");

    print_machine(o);
    double best[5] = {1e99, 1e99, 1e99, 1e99, 1e99};   // dd write, pattern, random, dd read, verify
    for (int round = 0; round < o.rounds; ++round) {
        double t[5] = {dd_write(o), run_pass(false, "U", 0), -1, -1, -1};
        if (t[1] >= 0 && !image_holds(o, 0x55)) return fail(o, "the pattern pass left other bytes on the image");
        t[2] = run_pass(false, "", 1);
        t[3] = dd_read(o);
        t[4] = run_pass(true, "", 0);
        for (int i = 0; i < 5; ++i) {
            if (t[i] < 0) return fail(o, "a pass or a dd run failed");
            best[i] = std::min(best[i], t[i]);
        }
    }

    const double mb = double(o.size_mib << 20) / 1e6;
    struct Row {
        const char* name;
        int pass, dd;
        const char* against;
        double target;
    } rows[] = {{"pattern pass", 1, 0, "dd write", 0.9}, {"random pass", 2, 0, "dd write", 0.75},
                {"verify pass", 4, 3, "dd read", 0.9}};
    std::printf("%-14s %10s   %-9s %10s %7s  %s\n", "", "MB/s", "against", "MB/s", "ratio", "target");
    bool all = true;
    for (const Row& r : rows) {
        double ours = mb / best[r.pass], theirs = mb / best[r.dd], ratio = ours / theirs;
        bool met = ratio >= r.target;
        all = all && met;
        std::printf("%-14s %10.0f   %-9s %10.0f %7.2f  >= %.2f %s\n", r.name, ours, r.against, theirs, ratio, r.target,
                    met ? "met" : "MISSED");
    }
    linux_disks_close();
    unlink(o.image.c_str());
    return all ? 0 : 3;
}
