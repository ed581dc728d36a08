/*
 * Starts child programs and collects their output, picks numbers out of JSON text, takes the time
 * and sums up figures, and tidies up when a signal ends the benchmark. The signal handler works
 * from three static slots: the running child, one file path and one loop descriptor. run_program
 * fills and empties the first; callers set the other two through remove_on_signal and
 * clear_loop_on_signal. There is one slot of each kind, so a second path or descriptor replaces
 * the first, and calls to run_program must not overlap.
 */
#include "bench_tools.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// What the signal handler takes away: plain data, set before each exists.
volatile sig_atomic_t child_pid = 0;
// -1 stands for no device, since 0 is a valid descriptor.
volatile sig_atomic_t loop_fd = -1;
// An empty first byte means there is no file to unlink.
char file_path[PATH_MAX];

void on_signal(int sig)
{
    // fio ends at once on SIGTERM; waiting lets it close the device first.
    if (child_pid > 0 && kill(pid_t(child_pid), SIGTERM) == 0) waitpid(pid_t(child_pid), nullptr, 0);
    if (file_path[0]) unlink(file_path);
    // With other openers (the disk under test, fio) this only marks the
    // device to clear itself when the last of them closes.
    if (loop_fd >= 0) ioctl(loop_fd, LOOP_CLR_FD, 0);
    // The signal is blocked while its handler runs, so the raised one arrives on return and meets
    // the default action. The parent then sees a death by signal, not an ordinary exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

size_t skip_blanks(const std::string& text, size_t at)
{
    while (at < text.size() && std::strchr(" \t\r\n", text[at])) ++at;
    return at;
}

// Past the string that starts at `at` (its opening quote).
size_t past_string(const std::string& text, size_t at)
{
    // The character after a backslash is skipped unread, so an escaped quote does not end the
    // string: "a\"b" starting at 0 gives 6. An unclosed string gives the end of the text.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') ++at;
        else if (text[at] == '"') return at + 1;
    }
    return text.size();
}

// At the colon after a member's name: the position after it, else npos.
size_t after_colon(const std::string& text, size_t at)
{
    at = skip_blanks(text, at);
    return at < text.size() && text[at] == ':' ? skip_blanks(text, at + 1) : std::string::npos;
}

}

// Seconds on a clock that setting the system time does not move; a difference between two calls is
// what has meaning.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Spread spread_of(std::vector<double> figures)
{
    if (figures.empty()) return {0, 0, 0};
    std::sort(figures.begin(), figures.end());
    size_t n = figures.size();
    // With an even count the two middle figures are averaged: 10, 1, 3, 2 sorts to 1, 2, 3, 10 and
    // gives 2.5, with 1 and 10 as the ends.
    double median = n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    return {median, figures.front(), figures.back()};
}

// `args` must hold at least the program's name. The output is read to its end before the wait,
// because a child writing into a full pipe would block and never exit.
bool run_program(const std::vector<std::string>& args, std::string* output)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (output && pipe2(out, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        if (output) close(out[0]), close(out[1]);
        return false;
    }
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        // The copy made by dup2 stays open across exec, while both original pipe ends close there.
        dup2(output ? out[1] : null, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached when exec fails; 127 makes the parent return false. _exit leaves alone the stdio
        // buffers copied from the parent, which would otherwise be written twice.
        _exit(127);
    }
    child_pid = child;
    if (output) {
        // The parent's own write end must go first, or the read below would never meet the end of
        // the output.
        close(out[1]);
        output->clear();
        char chunk[65536];
        for (;;) {
            ssize_t n = read(out[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output->append(chunk, size_t(n));
        }
        close(out[0]);
    }
    int status = 0;
    pid_t done;
    do done = waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    // Once the child is reaped its number may go to another process, which the handler must not
    // signal.
    child_pid = 0;
    return done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // `<=` lets a trailing colon count as one more, empty entry, and an empty entry means the
    // current directory: "/bin:" tries /bin, then ".".
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

double json_number(const std::string& text, const std::string& object, const std::string& key)
{
    const std::string object_name = '"' + object + '"', key_name = '"' + key + '"';
    // A match that no colon and brace follow is passed over. The first real object of that name
    // settles the answer, even when the key is not in it.
    for (size_t at = text.find(object_name); at != std::string::npos; at = text.find(object_name, at + 1)) {
        size_t open = after_colon(text, at + object_name.size());
        if (open == std::string::npos || text[open] != '{') continue;   // a string value, not the object
        int depth = 0;
        for (size_t i = open; i < text.size();) {
            char c = text[i];
            if (c == '"') {
                size_t end = past_string(text, i);
                // Depth 1 is directly inside the object. Looking for "bw" in "read" : {"lat":
                // {"bw": 7}, "bw": 12.5}, the 7 lies at depth 2 and is skipped, and 12.5 is
                // returned.
                size_t value = depth == 1 ? after_colon(text, end) : std::string::npos;
                if (value != std::string::npos && text.compare(i, end - i, key_name) == 0) {
                    char* stop = nullptr;
                    double number = std::strtod(text.c_str() + value, &stop);
                    return stop != text.c_str() + value ? number : -1;
                }
                i = end;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) break;
            ++i;
        }
        return -1;
    }
    return -1;
}

void cleanup_on_signal()
{
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void remove_on_signal(const std::string& path)
{
    // The first byte last: the handler never sees half a path.
    file_path[0] = 0;
    if (path.empty() || path.size() >= sizeof file_path) return;
    // Copies the rest of the path together with its closing zero: for "/a/b" the four bytes are
    // "a/b" and the zero.
    std::memcpy(file_path + 1, path.c_str() + 1, path.size());
    file_path[0] = path[0];
}

void clear_loop_on_signal(int fd) { loop_fd = fd; }
