#include "platform/linux/terminal/input_reader.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/linux/terminal/terminal_size.h"

namespace {

// A chunk goes through the pipe in one write, header and bytes, so the pump
// never finds half of one.
constexpr size_t header_size = offsetof(InputChunk, bytes);
static_assert(sizeof(InputChunk) <= PIPE_BUF);

int chunk_pipe[2] = {-1, -1};

void* read_input(void*)
{
    InputChunk c{};
    for (;;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
        ssize_t got = read(STDIN_FILENO, c.bytes, sizeof c.bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        c.arrived_ms = input_clock_ms();
        c.closed = got <= 0;
        c.length = uint16_t(got > 0 ? got : 0);
        // Asked after the read: a resize that came before the bytes is seen.
        c.blind = !c.closed && terminal_blind();
        size_t size = header_size + c.length;
        for (;;) {
            ssize_t w = write(chunk_pipe[1], &c, size);
            if (w >= 0 || errno != EINTR) break;
        }
        if (c.closed) return nullptr;
    }
}

}

int64_t input_clock_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool input_reader_start()
{
    if (chunk_pipe[0] >= 0) return true;
    if (pipe2(chunk_pipe, O_CLOEXEC) != 0) return false;
    // The pump reads without waiting; the thread's writes wait for room.
    fcntl(chunk_pipe[0], F_SETFL, fcntl(chunk_pipe[0], F_GETFL) | O_NONBLOCK);
    // Signals go to the main thread, whose handlers restore the terminal
    // and end the program between two disk requests; faults stay with the
    // thread that causes them.
    sigset_t all, old;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&all, sig);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, read_input, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!started) {
        close(chunk_pipe[0]);
        close(chunk_pipe[1]);
        chunk_pipe[0] = chunk_pipe[1] = -1;
        return false;
    }
    pthread_detach(thread);
    return true;
}

int input_reader_fd() { return chunk_pipe[0]; }

bool input_reader_take(InputChunk& chunk)
{
    if (chunk_pipe[0] < 0) return false;
    ssize_t got;
    do got = read(chunk_pipe[0], &chunk, header_size);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(header_size)) return false;
    if (chunk.length == 0) return true;
    // The rest came in the same write.
    do got = read(chunk_pipe[0], chunk.bytes, chunk.length);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(chunk.length)) chunk.length = uint16_t(got > 0 ? got : 0);
    return true;
}
