/*
 * Drives a program inside a private tmux server by running the tmux client once for each action,
 * and reads back what the pane shows. A TmuxRun carries the socket name and directory that every
 * call shares, so tmux_start has to succeed before keys, captures or waits mean anything. The
 * shell command it starts leaves the terminal modes and exit status as files in that directory,
 * where the waiting functions poll for them. Captures with colours go through parse_pane into
 * cells that pane_text can read. Programs that need no terminal are forked directly, with their
 * output sent to files.
 */
#include "support/tmux_harness.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/record_schema.h"

namespace {

// The records a run of the program left beside it (a .json beside its .RPT),
// checked against the schema before the directory goes.
void check_records_left(const std::string& dir)
{
    std::vector<std::string> records;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored)) {
        std::filesystem::path p = e.path();
        if (p.extension() != ".json") continue;
        // A .json without an .RPT of the same stem is passed over, so other JSON files in the
        // directory are not held to the schema.
        if (std::filesystem::exists(std::filesystem::path(p).replace_extension(".RPT"))) records.push_back(p.string());
    }
    if (records.empty()) return;
    std::string errors = record_schema_errors(records);
    // ADD_FAILURE marks the test failed without leaving the function, so the destructor that calls
    // this still removes the directory.
    if (!errors.empty()) ADD_FAILURE() << "records that do not match the schema:\n" << errors;
}

// Tells apart the runs of one process in their socket names; the process id tells apart processes
// running at once.
std::atomic<int> runs{0};

// Quotes a word for the shell. A single quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Called only in a forked child. _exit leaves the parent's inherited stdio buffers and exit
// handlers alone, and 127 is the shell's own status for a command not found.
[[noreturn]] void exec_child(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Runs a command to its end; its standard output. The tmux server a client
// starts would hold a captured output open for good, so commands that may
// start one are run with `capture` false.
std::string run_tool(const std::vector<std::string>& argv, int* status = nullptr, bool capture = true)
{
    int fds[2];
    // Close-on-exec drops both original pipe ends in the new program; the copy dup2 puts on
    // standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        // Without capture nothing holds the pipe's write end after the exec, so the read loop ends
        // early and waitpid does the waiting.
        dup2(capture ? fds[1] : null, STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        exec_child(argv);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buffer, size_t(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// Every client must name the same socket to reach this run's server; the configuration file is
// read when that server starts.
std::vector<std::string> tmux(const TmuxRun& run, std::vector<std::string> args)
{
    std::vector<std::string> argv = {"tmux", "-u", "-L", run.socket, "-f", run.dir + "/tmux.conf"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string make_temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velqor-e2e-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) return {};
    return buffer.data();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// PC colour of a terminal colour index (curses order: red before blue).
int pc_colour(int terminal)
{
    // Swaps the red and blue bits and keeps the bright bit: terminal 1 (red) becomes 4, and 9
    // (bright red) becomes 12.
    static constexpr int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[terminal & 7] | (terminal & 8);
}

}

TmuxRun::TmuxRun()
{
    socket = "velqor-e2e-" + std::to_string(getpid()) + "-" + std::to_string(runs++);
    dir = make_temp_dir();
}

TmuxRun::~TmuxRun()
{
    // The server goes before the records are checked and the directory with its configuration is
    // removed. Nothing is captured here, as for the command that started it.
    if (started) run_tool(tmux(*this, {"kill-server"}), nullptr, false);
    if (!dir.empty()) {
        check_records_left(dir);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

bool tmux_available()
{
    // When tmux is not on PATH the child exits with 127, so that case also gives false.
    int status = -1;
    run_tool({"tmux", "-V"}, &status);
    return status == 0;
}

std::string tmux_program_copy(TmuxRun& run)
{
    std::string copy = run.dir + "/velqor";
    std::error_code error;
    std::filesystem::copy_file(VELQOR_BINARY, copy, std::filesystem::copy_options::overwrite_existing, error);
    return error ? std::string() : copy;
}

bool tmux_start(TmuxRun& run, const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    if (run.dir.empty()) return false;
    {
        // No status line: the pane is the whole 80 x 25.
        std::ofstream conf(run.dir + "/tmux.conf");
        conf << "set -g default-terminal tmux-256color\n"
                        "set -g status off\n"
                "set -g history-limit 0\n";
    }
    std::string command = "stty -g > " + quote(run.dir + "/stty_before") + "; env";
    for (const auto& e : env) command += " " + quote(e);
    for (const auto& a : argv) command += " " + quote(a);
    // $? is saved at once because the next stty would replace it. The status file is written last,
    // so once tmux_wait_exit sees it, stty_after is complete.
    command += "; s=$?; stty -g > " + quote(run.dir + "/stty_after") + "; echo $s > " + quote(run.dir + "/status");
    // The pane stays alive afterwards: tmux reports no modes for a dead one.
    command += "; exec sleep 3600";
    int status = -1;
    run_tool(tmux(run, {"new-session", "-d", "-x", "80", "-y", "25", "-s", "main", command}), &status, false);
    run.started = status == 0;
    return run.started;
}

void tmux_send_keys(TmuxRun& run, const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    args.insert(args.end(), keys.begin(), keys.end());
    run_tool(tmux(run, args));
}

void tmux_send_bytes(TmuxRun& run, const std::string& bytes)
{
    // With -l tmux does not look up key names: "Enter" is typed as five letters instead of
    // pressing the key.
    run_tool(tmux(run, {"send-keys", "-t", "main", "-l", bytes}));
}

bool tmux_resize(TmuxRun& run, int columns, int rows)
{
    int status = -1;
    run_tool(tmux(run, {"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)}), &status);
    return status == 0;
}

std::string tmux_capture(TmuxRun& run, bool colours, bool joined)
{
    // -N keeps the spaces at the end of each line, which may be coloured cells and would otherwise
    // be missing from the row.
    std::vector<std::string> args = {"capture-pane", "-p", "-N", "-t", "main"};
    if (colours) args.push_back("-e");
    if (joined) args.push_back("-J");
    return run_tool(tmux(run, args));
}

bool tmux_wait_for(TmuxRun& run, const std::string& text, int timeout_ms)
{
    // The pane is looked at before the time is checked, so a timeout of 0 still gets one look.
    // Only the sleeps are counted, so the real wait is somewhat longer.
    for (int waited = 0;; waited += 50) {
        if (tmux_capture(run).find(text) != std::string::npos) return true;
        if (waited >= timeout_ms) return false;
        sleep_ms(50);
    }
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, which the polling callers take as
    // "not there yet".
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int tmux_wait_exit(TmuxRun& run, int timeout_ms)
{
    for (int waited = 0;; waited += 50) {
        std::string s = read_file(run.dir + "/status");
        // The shell creates the file empty before echo writes to it; the newline shows that the
        // whole number has arrived.
        if (!s.empty() && s.back() == '\n') return std::atoi(s.c_str());
        if (waited >= timeout_ms) return -1;
        sleep_ms(50);
    }
}

std::string tmux_format(TmuxRun& run, const std::string& format)
{
    std::string out = run_tool(tmux(run, {"display-message", "-p", "-t", "main", format}));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool tmux_wait_pane_size(TmuxRun& run, int columns, int rows, int timeout_ms)
{
    std::string tty = tmux_format(run, "#{pane_tty}");
    // O_NOCTTY keeps the pane's terminal from becoming the controlling terminal of the test
    // process.
    int fd = tty.empty() ? -1 : open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool reached = false;
    for (int waited = 0; !reached; waited += 5) {
        winsize ws{};
        reached = ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col == columns && ws.ws_row == rows;
        if (reached || waited >= timeout_ms) break;
        sleep_ms(5);
    }
    close(fd);
    return reached;
}

int tmux_program_pid(TmuxRun& run)
{
    std::string shell = tmux_format(run, "#{pane_pid}");
    if (shell.empty()) return -1;
    // The kernel lists the child ids separated by spaces, and atoi takes the first. env replaces
    // itself with the program under the same id; once the shell has become sleep it has no
    // children, which gives -1.
    std::string children = read_file("/proc/" + shell + "/task/" + shell + "/children");
    return children.empty() ? -1 : std::atoi(children.c_str());
}

std::vector<std::vector<PaneCell>> parse_pane(const std::string& capture)
{
    std::vector<std::vector<PaneCell>> rows(25);
    // The colours are set outside the loop, so they carry over from one row to the next until a
    // sequence changes them.
    int fg = 7, bg = 0;
    size_t row = 0;
    for (size_t i = 0; i < capture.size() && row < rows.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == '\n') {
            ++row;
            ++i;
        } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find('m', i);
            if (end == std::string::npos) break;
            std::vector<int> codes;
            std::stringstream params(capture.substr(i + 2, end - i - 2));
            std::string p;
            while (std::getline(params, p, ';')) codes.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
            // A bare ESC[m has no parameters and counts as a reset, like ESC[0m.
            if (codes.empty()) codes.push_back(0);
            for (size_t k = 0; k < codes.size(); ++k) {
                int v = codes[k];
                if (v == 0) { fg = 7; bg = 0; }
                else if (v >= 30 && v <= 37) fg = pc_colour(v - 30);
                else if (v >= 90 && v <= 97) fg = pc_colour(v - 90 + 8);
                else if (v == 39) fg = 7;
                else if (v >= 40 && v <= 47) bg = pc_colour(v - 40);
                else if (v >= 100 && v <= 107) bg = pc_colour(v - 100 + 8);
                else if (v == 49) bg = 0;
                else if ((v == 38 || v == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                    // Indexed colour: 48;5;4 sets the background to PC colour 1. Indexes from 16
                    // up leave the colour as it was, but their parameters are still skipped so
                    // that they are not read as codes of their own.
                    int n = codes[k + 2];
                    if (n < 16) (v == 38 ? fg : bg) = pc_colour(n);
                    k += 2;
                }
            }
            i = end + 1;
        } else {
            // The first byte gives the length of the UTF-8 character: C3 starts two bytes, E2
            // three. Each character becomes one cell, with the background in the high four bits,
            // so white (15) on blue (1) is 1Fh.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            rows[row].push_back(PaneCell{capture.substr(i, len), uint8_t(bg << 4 | fg)});
            i += len;
        }
    }
    // Short rows, and rows the capture never reached, are filled with grey-on-black blanks so that
    // columns 1 to 80 can be indexed; longer rows are not cut.
    for (auto& r : rows)
        while (r.size() < 80) r.push_back(PaneCell{" ", 0x07});
    return rows;
}

std::string pane_text(const std::vector<std::vector<PaneCell>>& pane, int column, int row, int length)
{
    std::string out;
    // Nothing is clipped, so the run must lie inside the row: column 65, row 23, length 6 reads
    // cells 64 to 69 of row index 22.
    for (int i = 0; i < length; ++i) out += pane[size_t(row - 1)][size_t(column - 1 + i)].text;
    return out;
}

PlainRun run_without_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_ms)
{
    PlainRun result{-1, {}, {}};
    std::string dir = make_temp_dir();
    if (dir.empty()) return result;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();               // no controlling terminal to fall back on
        int null = open("/dev/null", O_RDONLY);
        // Files take any amount of output without a reader, so the parent can poll for the
        // deadline while the program writes.
        int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // putenv keeps the pointer itself; the strings stay in place until the exec, and only the
        // child's environment changes.
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        exec_child(argv);
    }
    int st = 0;
    for (int waited = 0;; waited += 10) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // Death by a signal is reported as the shell does, 128 plus its number: SIGSEGV (11)
            // gives 139.
            result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (waited >= timeout_ms) {
            kill(pid, SIGKILL);
            // Reaps the killed child, so no zombie is left and it writes nothing more before its
            // files are read.
            waitpid(pid, &st, 0);
            break;
        }
        sleep_ms(10);
    }
    result.out = read_file(dir + "/out");
    result.err = read_file(dir + "/err");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
