#include "platform/linux/process/own_path.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The canonical path of an executable regular file, the same as `ran` when
// given; empty otherwise.
std::string checked(const std::string& candidate, const struct stat* ran)
{
    struct stat st{};
    if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111) ||
        access(candidate.c_str(), X_OK) != 0)
        return {};
    if (ran && (st.st_dev != ran->st_dev || st.st_ino != ran->st_ino)) return {};
    char buffer[PATH_MAX];
    return realpath(candidate.c_str(), buffer) ? std::string(buffer) : std::string();
}

}

std::string program_file(const char* typed, const char* path_list, const struct stat* ran)
{
    if (!typed || !*typed) return {};
    if (std::strchr(typed, '/')) return checked(typed, ran);
    std::string_view list = path_list ? path_list : "";
    for (;;) {
        size_t colon = list.find(':');
        std::string_view dir = list.substr(0, colon);
        std::string found = checked((dir.empty() ? std::string(".") : std::string(dir)) + "/" + typed, ran);
        if (!found.empty()) return found;
        if (colon == std::string_view::npos) return {};
        list.remove_prefix(colon + 1);
    }
}

std::string own_file_without_proc(const char* typed)
{
    // The name the program was run by, as given to execve: relative to the
    // directory it was started in, which has not changed yet.
    const char* ran_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat ran{};
    bool known = ran_name && stat(ran_name, &ran) == 0;
    std::string path_list;
    if (const char* path = std::getenv("PATH")) {
        path_list = path;
    } else {
        // What the shell searched when PATH is unset.
        char fallback[256];
        size_t n = confstr(_CS_PATH, fallback, sizeof fallback);
        if (n > 0 && n <= sizeof fallback) path_list = fallback;
    }
    std::string found = program_file(typed, path_list.c_str(), known ? &ran : nullptr);
    if (found.empty() && known) found = checked(ran_name, &ran);
    return found;
}

std::string own_program_path(const char* typed)
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, size_t(n));
    return own_file_without_proc(typed);
}
