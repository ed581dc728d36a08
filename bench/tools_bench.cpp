// Throughput of the real velqor-verify and velqor-copy on loop devices with
// direct I/O over files on the machine's disk, beside fio in the same run:
//
//   the verifier (--expect zeros) beside fio reading the device, 1 MiB x 32;
//   the copier (--no-verify) beside fio reading the source and writing the
//   target at once, 1 MiB x 32 each, with the whole copy's rate alongside.
//
//   tools_bench [--rounds=n] [--device-size=MiB] [--device-dir=path]
//
// Needs root, fio and losetup. Each figure is the median of the rounds (the
// machine is shared: a median is steadier than a best). Exit status 0 when
// every target was met, 3 when one was missed, 1 on a failure, 77 when it
// cannot run here.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_tools.h"
#include "loop_disk.h"

namespace {

struct Options {
    int rounds = 5;
    uint64_t device_mib = 1024;
    std::string device_dir = "/var/tmp";
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name, std::string& v) {
            if (a.rfind(name, 0) != 0) return false;
            v = a.substr(std::string(name).size());
            return true;
        };
        std::string v;
        if (value("--rounds=", v)) o.rounds = std::max(1, std::atoi(v.c_str()));
        else if (value("--device-size=", v)) o.device_mib = std::max<uint64_t>(64, std::strtoull(v.c_str(), nullptr, 10));
        else if (value("--device-dir=", v)) o.device_dir = v;
        else return false;
    }
    return true;
}

// MB/s of one fio run with 1 MiB direct requests, 32 in flight: reading
// `source` alone, or (with `target`) reading it and writing `target` at
// once, the slower of the two counted. Negative when fio failed.
double fio_rate(const std::string& source, const std::string& target, uint64_t bytes, std::string& engine,
                const char* block = "1M", int depth = 32)
{
    for (;;) {
        auto job = [&](const char* name, const std::string& file, const char* rw) {
            return std::vector<std::string>{std::string("--name=") + name, "--filename=" + file,
                                            std::string("--rw=") + rw, std::string("--bs=") + block,
                                            "--iodepth=" + std::to_string(depth),
                                            "--ioengine=" + engine, "--direct=1", "--size=" + std::to_string(bytes)};
        };
        std::vector<std::string> args{"fio", "--output-format=json", "--group_reporting"};
        for (const std::string& a : job("read", source, "read")) args.push_back(a);
        if (!target.empty()) {
            for (const std::string& a : job("write", target, "write")) args.push_back(a);
            args.push_back("--end_fsync=1");
        }
        std::string json;
        if (run_program(args, &json)) {
            double read = json_number(json, "read", "bw_bytes");
            double write = target.empty() ? read : json_number(json, "write", "bw_bytes");
            return read > 0 && write > 0 ? std::min(read, write) / 1e6 : -1;
        }
        if (engine != "io_uring") return -1;
        engine = "libaio";
    }
}

// MB/s of a program that goes over `bytes`; negative when it failed.
double program_rate(const std::vector<std::string>& args, uint64_t bytes)
{
    double began = now();
    if (!run_program(args)) return -1;
    return double(bytes) / 1e6 / (now() - began);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

enum Figure { fio_read, fio_read_one, verifier, fio_copy, copier, copier_verified, figures };

}

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: tools_bench [--rounds=n] [--device-size=MiB] [--device-dir=path]\n");
        return 1;
    }
    if (geteuid() != 0) {
        std::printf("tools_bench: loop devices need root; not run\n");
        return 77;
    }
    for (const char* tool : {"fio", "losetup"})
        if (!on_path(tool)) {
            std::printf("tools_bench: %s is missing (scripts/install-deps installs it); not run\n", tool);
            return 77;
        }
    cleanup_on_signal();
    const uint64_t bytes = o.device_mib << 20;
    LoopDisk source, target;
    std::string why;
    if (!loop_disk_create(o.device_dir, bytes, source, why) || !loop_disk_create(o.device_dir, bytes, target, why)) {
        std::fprintf(stderr, "tools_bench: %s\n", why.c_str());
        return 1;
    }
    std::string engine = "io_uring";
    std::string map = o.device_dir + "/velqor-tools-bench-" + std::to_string(getpid()) + ".map";
    remove_on_signal(map);
    std::vector<double> rates[figures];
    int status = 0;
    for (int round = 0; round < o.rounds && status == 0; ++round) {
        double r[figures];
        r[fio_read] = fio_rate(source.device, "", bytes, engine);
        // One span at a time, as the verifier reads: its ceiling.
        r[fio_read_one] = fio_rate(source.device, "", bytes, engine, "4M", 1);
        r[verifier] = program_rate({VELQOR_VERIFY_BINARY, source.device, "--expect", "zeros"}, bytes);
        r[fio_copy] = fio_rate(source.device, target.device, bytes, engine);
        r[copier] = program_rate({VELQOR_COPY_BINARY, source.device, target.device, "--yes", "--no-verify", "--map", map},
                                 bytes);
        r[copier_verified] =
            program_rate({VELQOR_COPY_BINARY, source.device, target.device, "--yes", "--map", map}, bytes);
        for (int f = 0; f < figures; ++f) {
            if (r[f] < 0) {
                std::fprintf(stderr, "tools_bench: a run failed (figure %d)\n", f);
                status = 1;
            }
            rates[f].push_back(r[f]);
        }
    }
    unlink(map.c_str());
    remove_on_signal("");
    for (LoopDisk* d : {&source, &target})
        if (!loop_disk_release(*d, why)) std::fprintf(stderr, "tools_bench: %s\n", why.c_str());
    if (status) return status;

    double m[figures];
    for (int f = 0; f < figures; ++f) m[f] = median(rates[f]);
    std::printf("two loop devices%s over %llu MiB files in %s (%s), median of %d rounds; fio %s\n",
                source.direct ? " with direct I/O" : "", static_cast<unsigned long long>(o.device_mib),
                o.device_dir.c_str(), source.file_system.c_str(), o.rounds, engine.c_str());
    std::printf("%-22s %8s   %-30s %8s %6s  %s\n", "program", "MB/s", "against", "MB/s", "ratio", "target");
    struct Row {
        const char* name;
        int figure, against;
        const char* against_name;
        double target;
    } rows[] = {
        {"velqor-verify", verifier, fio_read, "fio read 1M x32", 0.9},
        {"", verifier, fio_read_one, "fio read 4M x1", 0},
        {"velqor-copy --no-verify", copier, fio_copy, "fio read+write 1M x32 each", 0.9},
        {"velqor-copy (verified)", copier_verified, fio_copy, "fio read+write 1M x32 each", 0},
    };
    bool met = true;
    for (const Row& row : rows) {
        double ratio = m[row.figure] / m[row.against];
        if (!*row.name) std::printf("%-22s %8s   %-30s %8.0f %6.2f", "", "", row.against_name, m[row.against], ratio);
        else std::printf("%-22s %8.0f   %-30s %8.0f %6.2f", row.name, m[row.figure], row.against_name, m[row.against], ratio);
        if (row.target > 0) {
            std::printf("  >= %.2f %s", row.target, ratio >= row.target ? "met" : "MISSED");
            met = met && ratio >= row.target;
        }
        std::printf("\n");
    }
    return met ? 0 : 3;
}
