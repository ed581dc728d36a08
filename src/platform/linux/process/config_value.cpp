// VELQOR.CFG beside the program, read once: key = value lines, '#' starting
// a comment line; a line of any other shape is skipped.
#include <unistd.h>

#include <fstream>
#include <map>

#include "platform/host.h"
#include "platform/linux/process/printable.h"

namespace {

std::string trimmed(const std::string& s)
{
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    // Both ends are included, hence the + 1: " a b " has first 1 and last 3, so 3 characters are
    // kept.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::map<std::string, std::string> read_config()
{
    std::map<std::string, std::string> values;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return values;
    // readlink writes no terminating zero, so the length it returned bounds the path.
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "VELQOR.CFG";
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::string t = trimmed(line);
        size_t eq = t.find('=');
        if (t.empty() || t[0] == '#' || eq == std::string::npos) continue;
        std::string key = trimmed(t.substr(0, eq));
        // Keys are compared in the case they were written; a repeated key takes its last value.
        if (!key.empty()) values[key] = trimmed(t.substr(eq + 1));
    }
    return values;
}

}

std::string config_value(const char* key)
{
    // Filled on the first call and kept until the program ends: later changes to the file are not
    // seen.
    static const std::map<std::string, std::string> values = read_config();
    auto it = values.find(key ? key : "");
    return it == values.end() ? std::string() : printable(it->second);
}
