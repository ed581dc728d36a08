// A disk that fails on purpose for the end-to-end fault runs: an image served
// by velqor_faultfs in a directory of its own and, as root, a loop device
// over it. Both are taken down however the test ends: the loop detached
// first, then the file system unmounted and its daemon reaped.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace fault_disk {

using ::run_program;
using ::LoopDevice;

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline bool is_mount_point(const std::string& path)
{
    struct stat here {}, parent {};
    if (stat(path.c_str(), &here) != 0 || stat((path + "/..").c_str(), &parent) != 0) return false;
    return here.st_dev != parent.st_dev;
}

// Why a FUSE disk cannot be had here, or empty when it can.
inline std::string fuse_unavailable()
{
#ifndef VELQOR_FAULTFS
    return "velqor_faultfs was not built (libfuse3 missing)";
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
    std::string out;
    if (run_program({"sh", "-c", "command -v fusermount3"}, &out) != 0) return "fusermount3 is not installed";
    return "";
#endif
}

struct FaultMount {
    std::string dir;        // holds the image and the mount point
    std::string image, mount_point;
    pid_t daemon = -1;

    std::string disk() const { return mount_point + "/disk.img"; }
    std::string control() const { return mount_point + "/control"; }

    // An image of `bytes` filled with `fill`, served with the daemon's
    // options (--fail-write=..., --die-after=...). False with `why`.
    bool start(uint64_t bytes, uint8_t fill, const std::vector<std::string>& options, std::string& why)
    {
#ifdef VELQOR_FAULTFS
        char name[] = "/tmp/velqor-faultfs-XXXXXX";
        if (!mkdtemp(name)) return why = "no temporary directory", false;
        dir = name;
        image = dir + "/image";
        mount_point = dir + "/disk";
        mkdir(mount_point.c_str(), 0700);
        int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return why = "cannot create " + image, false;
        std::vector<uint8_t> chunk(1 << 16, fill);
        for (uint64_t done = 0; done < bytes;) {
            size_t n = size_t(std::min<uint64_t>(chunk.size(), bytes - done));
            if (write(fd, chunk.data(), n) != ssize_t(n)) {
                close(fd);
                return why = "cannot fill " + image, false;
            }
            done += n;
        }
        close(fd);

        std::vector<std::string> args{VELQOR_FAULTFS};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {image, mount_point, "-f", "-s", "-o", "fsname=velqor_faultfs"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        int rc = posix_spawn(&daemon, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            daemon = -1;
            return why = "cannot start velqor_faultfs", false;
        }
        for (int waited = 0; waited < 10000; waited += 20) {
            if (is_mount_point(mount_point) && access(disk().c_str(), F_OK) == 0) return true;
            int status = 0;
            if (waitpid(daemon, &status, WNOHANG) == daemon) {
                daemon = -1;
                return why = "velqor_faultfs did not mount", false;
            }
            sleep_ms(20);
        }
        return why = "velqor_faultfs did not mount within 10 s", false;
#else
        (void)bytes, (void)fill, (void)options;
        return why = "velqor_faultfs was not built", false;
#endif
    }

    // A command for the daemon at run time ("die", "fail-read 7-9").
    bool command(const std::string& line) const
    {
        int fd = open(control().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = write(fd, line.data(), line.size()) == ssize_t(line.size());
        close(fd);
        return ok;
    }

    // The daemon's own account: "dead 0\nwritten N\nfailed-writes N\n..."
    std::string state() const
    {
        std::string text(4096, '\0');
        int fd = open(control().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return "";
        ssize_t n = read(fd, text.data(), text.size());
        close(fd);
        text.resize(n > 0 ? size_t(n) : 0);
        return text;
    }

    // One sector of the image as it lies under the file system.
    std::vector<uint8_t> image_sector(uint64_t lba) const
    {
        std::vector<uint8_t> data(512);
        int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || pread(fd, data.data(), data.size(), off_t(lba * 512)) != 512) data.clear();
        if (fd >= 0) close(fd);
        return data;
    }

    ~FaultMount()
    {
        if (!mount_point.empty() && is_mount_point(mount_point)) {
            // Busy while a dying program still holds the disk: try a while,
            // then detach it lazily so nothing is left mounted.
            bool gone = false;
            for (int i = 0; i < 50 && !gone; ++i) {
                gone = run_program({"fusermount3", "-u", mount_point}) == 0;
                if (!gone) sleep_ms(100);
            }
            if (!gone) run_program({"fusermount3", "-u", "-z", mount_point});
        }
        if (daemon > 0) {
            int status = 0;
            bool reaped = false;
            for (int i = 0; i < 100 && !reaped; ++i) {
                reaped = waitpid(daemon, &status, WNOHANG) == daemon;
                if (!reaped) sleep_ms(50);
            }
            if (!reaped) {
                kill(daemon, SIGKILL);
                waitpid(daemon, &status, 0);
            }
        }
        if (!dir.empty()) {
            std::error_code ignored;
            if (!is_mount_point(mount_point)) std::filesystem::remove_all(dir, ignored);
        }
    }
};

}
