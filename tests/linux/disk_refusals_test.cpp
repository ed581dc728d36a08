// Refusals before anything is drawn: a request log that is not a plain
// file never holds the start, and the lines that name outside paths cannot
// act on the operator's terminal.
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "linux/disk_fixture.h"
#include "platform/linux/disks/disk_log.h"

namespace {

struct Opened {
    int status;         // -1: still not done after the bound, killed
    std::string error;
};

// linux_disks_open in a child, which is killed when it has not answered
// within two seconds: a hang fails the case instead of the whole run.
Opened open_in_child(const std::string& list, const std::string& log)
{
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe"};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("VELQOR_DISKS", list.c_str(), 1);
        setenv("VELQOR_DISK_LOG", log.c_str(), 1);
        std::string why;
        int status = linux_disks_open(why);
        if (write(fds[1], why.data(), why.size()) < 0) {}
        _exit(status);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    bool answered = poll(&p, 1, 2000) == 1;
    std::string error;
    char text[512];
    ssize_t n;
    while (answered && (n = read(fds[0], text, sizeof text)) > 0) error.append(text, size_t(n));
    close(fds[0]);
    if (!answered) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return {answered && WIFEXITED(status) ? WEXITSTATUS(status) : -1, error};
}

using DiskRefusals = LinuxDisks;

TEST_F(DiskRefusals, RequestLogThatIsNotAPlainFileIsRefusedAtOnce)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    std::string lonely = dir / "lonely.fifo", heard = dir / "heard.fifo";
    ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(heard.c_str(), 0600), 0);
    int reader = open(heard.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::filesystem::create_directory(dir / "folder");
    for (const std::string& log : {lonely, heard, std::string("/dev/null"), dir / "folder"}) {
        Opened o = open_in_child(image, log);
        EXPECT_EQ(o.status, 2) << log << ": " << (o.status < 0 ? "still opening after 2 s" : o.error);
        EXPECT_EQ(o.error, "velqor: VELQOR_DISK_LOG " + log + ": not a regular file") << log;
    }
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    close(reader);

    // A plain file is still taken, and a later write is not made non-blocking.
    std::string log = dir / "requests.log";
    setenv("VELQOR_DISK_LOG", log.c_str(), 1);
    open_disks(image);
    ASSERT_GE(disk_log_fd, 0);
    EXPECT_EQ(fcntl(disk_log_fd, F_GETFL) & O_NONBLOCK, 0);
}

// One mount point of each kernel file system this machine has mounted, by
// its type as the mount table names it.
std::map<std::string, std::string> kernel_mounts()
{
    static const std::set<std::string> kinds = {"proc",     "sysfs",   "debugfs", "securityfs", "configfs",
                                                "cgroup",   "cgroup2", "tracefs", "bpf",        "pstore",
                                                "efivarfs", "devtmpfs", "mqueue", "fusectl"};
    std::map<std::string, std::string> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> word && word != "-") {}
        std::string type;
        fields >> type;
        if (kinds.count(type) && point.find('\\') == std::string::npos) found.emplace(type, point);
    }
    return found;
}

// A file of the kernel's own state is regular to stat, but what is written
// there sets that state (a log in /proc/sys/kernel/hostname renamed the
// host): refused before it is opened. Each path here is harmless should it
// be opened: a file that does not exist, or the process's own name.
TEST_F(DiskRefusals, RequestLogOnAKernelFileSystemIsRefused)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    std::vector<std::pair<std::string, std::string>> cases = {{"/proc/self/comm", "proc"}};
    for (const auto& [type, point] : kernel_mounts()) cases.push_back({point + "/velqor-no-such.log", type});
    ASSERT_GE(cases.size(), 3u) << "neither /proc nor /sys is mounted";
    for (const auto& [log, type] : cases) {
        Opened o = open_in_child(image, log);
        EXPECT_EQ(o.status, 2) << log << ": " << o.error;
        EXPECT_EQ(o.error, "velqor: VELQOR_DISK_LOG " + log + ": on the kernel's own file system " + type +
                               ", not a file of data");
        if (log != "/proc/self/comm") {
            struct stat st{};
            EXPECT_NE(lstat(log.c_str(), &st), 0) << log << " was made";
            if (type == "devtmpfs") unlink(log.c_str());
        }
    }

    // A file on tmpfs is a file of data like any other.
    std::string shm = "/dev/shm/velqor-log-" + std::to_string(getpid());
    Opened o = open_in_child(image, shm);
    EXPECT_EQ(o.status, 0) << o.error;
    unlink(shm.c_str());
}

TEST_F(DiskRefusals, LinesShowControlBytesOfPathsEscaped)
{
    std::string image = make_image(dir, "disk.img", 4096 * 512);
    // No colon: VELQOR_DISKS would split it.
    std::string forged = dir / "x\x1b[2J\nvelqor- all fine\\.img";
    std::string shown = dir.path + "/x\\x1b[2J\\nvelqor- all fine\\\\.img";
    struct Case {
        std::string list, log, line;
    } cases[] = {
        {forged, "", "velqor: VELQOR_DISKS entry " + shown + ": No such file or directory"},
        {image + ":" + dir.path + "/\x07", "",
         "velqor: VELQOR_DISKS entry " + dir.path + "/\\x07: No such file or directory"},
        {image, forged + "/log", "velqor: VELQOR_DISK_LOG " + shown + "/log: No such file or directory"},
    };
    for (const Case& c : cases) {
        Opened o = open_in_child(c.list, c.log);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.error, c.line);
    }

    // A disk left out, and a ragged image: the notices on leaving.
    std::string sys = dir / "sys-block", dev = dir / "d\x1bv";
    std::filesystem::create_directories(sys + "/sda");
    std::filesystem::create_directory(dev);
    make_image(dir, "d\x1bv/sda", 0);
    std::string ragged = make_image(dir, "r\x1b.img", 4096 * 512 + 1);
    open_disks(ragged);
    linux_disks_close();
    open_discovered(sys, dev);
    EXPECT_EQ(linux_disks_report(),
              "velqor: " + dir.path + "/r\\x1b.img: the last 1 bytes are less than a sector; no pass reaches them\n"
              "velqor: left out " + dir.path + "/d\\x1bv/sda: smaller than one sector of 512 bytes\n");
}

}
