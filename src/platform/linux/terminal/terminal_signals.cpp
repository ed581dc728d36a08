#include "platform/linux/terminal/terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/process/ending_signals.h"
#include "platform/linux/process/pass_notice.h"

namespace {

// Signals only the program's own fault raises: a bad address, a bad
// instruction, an abort, a system call refused by a filter.
constexpr int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

termios original_modes;
char reset_text[256];
char resume_text[256];
volatile sig_atomic_t armed = 0;
volatile sig_atomic_t term_signal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
int signal_pipe[2] = {-1, -1};

void write_all(int fd, const char* text)
{
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

void wake_pump()
{
    if (signal_pipe[1] < 0) return;
    char c = 's';
    ssize_t ignored = write(signal_pipe[1], &c, 1);   // a full pipe already wakes it
    (void)ignored;
}

// Modes first, so a terminal that no longer takes output is still usable;
// then the sequences; then the mouse reports still on their way are dropped
// rather than typed into the shell.
void give_back()
{
    tcsetattr(STDIN_FILENO, TCSANOW, &original_modes);
    write_all(STDOUT_FILENO, reset_text);
    tcflush(STDIN_FILENO, TCIFLUSH);
}

void on_crash(int sig)
{
    int saved = errno;
    terminal_restore();
    pass_notice_tell();
    errno = saved;
    // SA_RESETHAND put the default action back; SA_NODEFER lets it act now.
    raise(sig);
}

void on_end(int sig)
{
    int saved = errno;
    if (term_signal == 0) term_signal = sig;
    wake_pump();
    errno = saved;
}

void on_winch(int)
{
    int saved = errno;
    resized = 1;
    wake_pump();
    errno = saved;
}

void on_cont(int)
{
    int saved = errno;
    resumed = 1;
    wake_pump();
    errno = saved;
}

// A stop from outside (Ctrl-Z is a key here): give the terminal back first.
void on_tstp(int)
{
    int saved = errno;
    if (armed) give_back();
    kill(getpid(), SIGSTOP);
    errno = saved;
}

void handle(int sig, void (*handler)(int), int flags)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;          // no SA_RESTART: a wait in poll must end
    sigaction(sig, &sa, nullptr);
}

void restore_at_exit() { terminal_restore(); }

}

bool terminal_arm(const termios& original, const char* reset_sequence, const char* resume_sequence)
{
    if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    original_modes = original;
    std::strncpy(reset_text, reset_sequence, sizeof reset_text - 1);
    std::strncpy(resume_text, resume_sequence, sizeof resume_text - 1);
    static bool exit_hook = false;
    if (!exit_hook) {
        std::atexit(restore_at_exit);
        exit_hook = true;
    }
    armed = 1;
    // The program's own faults: the terminal back, then the default action.
    for (int sig : crashes) handle(sig, on_crash, SA_RESETHAND | SA_NODEFER);
    // Every other signal whose default ends the process is a request from
    // outside, and ends the program the clean way, the disks flushed.
    for (int sig : ending_signals()) handle(sig, on_end, 0);
    // Past the file size limit a write fails (EFBIG) and the sector is
    // reported failed, instead of the program dying in the middle of a pass.
    handle(SIGXFSZ, SIG_IGN, 0);
    handle(SIGWINCH, on_winch, 0);
    handle(SIGCONT, on_cont, 0);
    handle(SIGTSTP, on_tstp, 0);
    // A terminal gone away must not kill us before the disks are closed.
    handle(SIGPIPE, SIG_IGN, 0);
    return true;
}

void terminal_restore()
{
    if (!armed) return;
    armed = 0;
    give_back();
}

bool terminal_active() { return armed != 0; }

int terminal_signal_fd() { return signal_pipe[0]; }

int terminal_take_signals()
{
    char buffer[64];
    if (signal_pipe[0] >= 0)
        while (read(signal_pipe[0], buffer, sizeof buffer) > 0) {
        }
    return term_signal;
}

bool terminal_take_resize()
{
    if (!resized) return false;
    resized = 0;
    return true;
}

bool terminal_take_resume()
{
    if (!resumed) return false;
    resumed = 0;
    if (armed) write_all(STDOUT_FILENO, resume_text);
    return true;
}
