/*
 * Starts a program with posix_spawnp, drains its standard output through a pipe and then waits for
 * its exit status. The loop-device methods run losetup through the same call. The path losetup
 * prints is kept as the handle for detaching, and an empty path means there is nothing to detach.
 */
#include "support/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int run_program(const std::vector<std::string>& args, std::string* out)
{
    int fds[2];
    if (args.empty() || pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawnp takes writable char pointers; argv points into these copies, so they must
    // outlive the call.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The read loop ends only when every write end is closed, so the parent's goes first; after a
    // failed spawn the loop then ends at once.
    close(fds[1]);
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(chunk, size_t(n));
    close(fds[0]);
    if (out) *out = text;
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LoopDevice::attach(const std::string& file, unsigned sector_size)
{
    detach();
    std::vector<std::string> args = {"losetup", "-f", "--show"};
    if (sector_size) args.insert(args.end(), {"--sector-size", std::to_string(sector_size)});
    args.push_back(file);
    std::string out;
    if (run_program(args, &out) != 0) return false;
    path = out.substr(0, out.find('\n'));
    return !path.empty();
}

bool LoopDevice::detach()
{
    bool done = path.empty() || run_program({"losetup", "-d", path}) == 0;
    path.clear();
    return done;
}
