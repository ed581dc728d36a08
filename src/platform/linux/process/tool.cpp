// The command-line programs' side of the Linux machine: disks opened by
// path, the standard streams, and signals noted for the main loop.
#include "platform/tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/linux/disks/disk_list.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/config_file.h"
#include "platform/linux/process/own_path.h"
#include "platform/linux/process/printable.h"

namespace {

std::string program_path;
volatile sig_atomic_t stop_signal = 0;
bool opened = false;
std::string created;        // an image made for a target, until kept

// Only notes the signal: the main loop ends the pass, writes the map and
// leaves with the conventional status.
void note_signal(int number)
{
    if (stop_signal == 0) stop_signal = number;
}

void write_whole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// A new image file of `bytes`, readable by its owner alone: it will hold a
// whole disk's data. Never through a symbolic link, never over a file.
bool create_image(const std::string& path, uint64_t bytes, std::string& why)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
        why = std::string("cannot be created: ") + std::strerror(errno);
        return false;
    }
    if (ftruncate(fd, off_t(bytes)) != 0) {
        why = std::string("cannot be made ") + std::to_string(bytes) + " bytes long: " + std::strerror(errno);
        close(fd);
        unlink(path.c_str());
        return false;
    }
    close(fd);
    return true;
}

}

int tool_open(int argc, char** argv, std::string& error)
{
    program_path = own_program_path(argc > 0 ? argv[0] : nullptr);
    // VELQOR.CFG beside the program, read as velqor reads it: the host, the
    // time zone and the workshop's fields of every document.
    std::vector<std::string> complaints;
    load_config_beside(program_path, complaints);
    for (const std::string& line : complaints) tool_err(line + "\n");
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    int status = linux_disks_begin(error);
    if (status == 0) opened = true;
    return status;
}

void tool_close()
{
    if (!opened) return;
    opened = false;
    linux_disks_close();
    if (!created.empty()) unlink(created.c_str());
    created.clear();
    std::string report = linux_disks_report();
    if (!report.empty()) tool_err(report);
}

std::string tool_program_path() { return program_path; }

uint8_t tool_open_disk(const std::string& path, ToolAccess access, uint64_t create_bytes, std::string& why)
{
    struct stat st{};
    bool made = false;
    if (create_bytes > 0 && lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (!create_image(path, create_bytes, why)) return 0;
        made = true;
    }
    int index = linux_disk_add(path, access == tool_write, why);
    if (index < 0) {
        if (made) unlink(path.c_str());
        return 0;
    }
    if (made) created = path;
    // The identification of every open disk, asked again for the new one.
    linux_identify_disks();
    return uint8_t(0x80 + index);
}

void tool_keep_created() { created.clear(); }

std::string tool_disk_overlap(uint8_t target, uint8_t source)
{
    return linux_disk_overlap(target - 0x80, source - 0x80);
}

bool tool_flush_disks()
{
    bool fine = true;
    for (LinuxDisk& d : disk_table())
        if (linux_disk_flush(d) != 0) fine = false;
    return fine;
}

void tool_out(const std::string& text)
{
    std::fflush(stdout);
    write_whole(STDOUT_FILENO, text);
}

void tool_err(const std::string& text) { write_whole(STDERR_FILENO, text); }

std::string tool_printable(const std::string& path) { return printable(path); }

bool tool_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool tool_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool tool_read_line(std::string& line)
{
    line.clear();
    for (;;) {
        char c;
        ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (stop_signal) return false;
            continue;
        }
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

int tool_stop_signal() { return stop_signal; }

uint64_t tool_clock_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u;
}

bool tool_read_file(const std::string& path, std::string& contents)
{
    contents.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        contents.append(buffer, size_t(n));
    }
    close(fd);
    return true;
}
