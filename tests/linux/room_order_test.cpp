// The Linux machine's rooms call one way, its pure decoders include nothing
// that does I/O, and each pass-through has one system call: read from the
// sources, so that a new include or a second ioctl fails here, not in review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// From the ground up; a file may include its own room and those before it.
// The files at the top of linux/ are its ground: small helpers any room uses.
const std::vector<std::string> room_order = {"",         "transport", "net",       "process",  "terminal", "disks",
                                             "identity", "firmware",  "dos",       "documents", "register", "machine"};

const fs::path linux_dir = fs::path(VELQOR_SOURCE_DIR) / "src" / "platform" / "linux";

int rank_of(const std::string& room)
{
    auto at = std::find(room_order.begin(), room_order.end(), room);
    return at == room_order.end() ? -1 : int(at - room_order.begin());
}

std::string read_file(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `text` with its comments, string and character literals blanked, line ends kept.
std::string code_only(const std::string& text)
{
    std::string out = text;
    size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else if (out[i] == '"' || out[i] == '\'') {
            char quote = out[i++];
            while (i < out.size() && out[i] != quote && out[i] != '\n') {
                if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
                out[i++] = ' ';
            }
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// The argument lists of every call of `name` in `code`.
std::vector<std::string> calls_of(const std::string& code, const std::string& name)
{
    std::vector<std::string> calls;
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(code[at - 1])) || code[at - 1] == '_')) continue;
        size_t open = at + name.size();
        while (open < code.size() && std::isspace(static_cast<unsigned char>(code[open]))) ++open;
        if (open >= code.size() || code[open] != '(') continue;
        int depth = 0;
        size_t end = open;
        for (; end < code.size(); ++end) {
            if (code[end] == '(') ++depth;
            if (code[end] == ')' && --depth == 0) break;
        }
        calls.push_back(code.substr(open + 1, end - open - 1));
    }
    return calls;
}

bool has_token(const std::string& code, const std::string& token)
{
    for (size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
        auto word = [&](size_t i) {
            return i < code.size() && (std::isalnum(static_cast<unsigned char>(code[i])) || code[i] == '_');
        };
        if ((at == 0 || !word(at - 1)) && !word(at + token.size())) return true;
    }
    return false;
}

// The text with its block comments blanked: an include is never inside a
// string, and a line comment cannot hide one that starts its line.
std::string code_only_directives(const std::string& text)
{
    std::string out = text;
    for (size_t i = out.find("/*"); i != std::string::npos; i = out.find("/*", i)) {
        size_t end = out.find("*/", i + 2);
        end = end == std::string::npos ? out.size() : end + 2;
        for (; i < end; ++i)
            if (out[i] != '\n') out[i] = ' ';
    }
    return out;
}

struct Include {
    std::string target;     // as written, without its quotes or brackets
    bool system;            // <...>
    int line;
};

std::vector<Include> includes_of(const std::string& text)
{
    std::vector<Include> found;
    std::istringstream in(code_only_directives(text));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') continue;
        size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
        size_t open = line.find_first_of("\"<", word + 7);
        if (open == std::string::npos) continue;
        size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos) continue;
        found.push_back({line.substr(open + 1, close - open - 1), line[open] == '<', n});
    }
    return found;
}

// The room of a path under linux/ ("disks/disk.h"), "" for its top.
std::string room_of(const std::string& under_linux)
{
    size_t slash = under_linux.find('/');
    return slash == std::string::npos ? std::string() : under_linux.substr(0, slash);
}

bool is_decoder(const fs::path& p)
{
    std::string stem = p.stem().string();
    return stem.ends_with("_decode") || stem.ends_with("_decoder");
}

std::vector<fs::path> linux_sources()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(linux_dir)) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string under_linux(const fs::path& p) { return fs::relative(p, linux_dir).generic_string(); }

TEST(LinuxRooms, EveryRoomIsInTheOrder)
{
    for (const auto& e : fs::directory_iterator(linux_dir)) {
        if (!e.is_directory()) continue;
        EXPECT_GE(rank_of(e.path().filename().string()), 0) << e.path().filename();
    }
}

TEST(LinuxRooms, IncludesRunDownward)
{
    const std::string prefix = "platform/linux/";
    for (const fs::path& file : linux_sources()) {
        std::string from = room_of(under_linux(file));
        for (const Include& inc : includes_of(read_file(file))) {
            if (inc.system || !inc.target.starts_with(prefix)) continue;
            std::string to = room_of(inc.target.substr(prefix.size()));
            EXPECT_LE(rank_of(to), rank_of(from))
                << under_linux(file) << ":" << inc.line << " includes " << inc.target << ", above its room";
        }
    }
}

// A decoder is fed bytes: it may lean on the standard library, the seam's
// layouts and other decoders, never on a system header or an I/O module.
TEST(LinuxRooms, DecodersIncludeNoIo)
{
    int decoders = 0;
    for (const fs::path& file : linux_sources()) {
        if (!is_decoder(file)) continue;
        ++decoders;
        for (const Include& inc : includes_of(read_file(file))) {
            bool fine;
            if (inc.system) fine = inc.target.find('.') == std::string::npos && inc.target.find('/') == std::string::npos;
            else if (inc.target.starts_with("platform/linux/")) fine = is_decoder(inc.target);
            else fine = inc.target.starts_with("platform/") && inc.target.find('/', 9) == std::string::npos;
            EXPECT_TRUE(fine) << under_linux(file) << ":" << inc.line << " includes " << inc.target;
        }
    }
    EXPECT_GT(decoders, 0);
}

// Each pass-through has its one system call; every command goes through it.
TEST(LinuxRooms, OnePassThroughCallPerTransport)
{
    std::map<std::string, std::vector<std::string>> callers;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(VELQOR_SOURCE_DIR) / "src")) {
        std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::string code = code_only(read_file(e.path()));
        for (const std::string& args : calls_of(code, "ioctl"))
            for (const char* request : {"SG_IO", "NVME_IOCTL_ADMIN_CMD"})
                if (has_token(args, request)) callers[request].push_back(e.path().filename().string());
    }
    EXPECT_EQ(callers["SG_IO"], std::vector<std::string>{"sg_io.cpp"});
    EXPECT_EQ(callers["NVME_IOCTL_ADMIN_CMD"], std::vector<std::string>{"nvme_admin.cpp"});
}

// The reader of calls itself: a call split over lines is one; a comment,
// a string or a longer name is none.
TEST(LinuxRooms, CallsAreReadAsCode)
{
    const struct {
        const char* text;
        int sg_io_calls;
    } cases[] = {
        {"r = ioctl(fd, SG_IO, &h);", 1},
        {"r = ioctl(fd,\n          SG_IO,\n          &h);", 1},
        {"r = ::ioctl (fd, SG_IO, &h);", 1},
        {"// ioctl(fd, SG_IO, &h);", 0},
        {"/* ioctl(fd, SG_IO,\n &h); */", 0},
        {"puts(\"ioctl(fd, SG_IO, &h)\");", 0},
        {"ioctl(fd, SG_GET_VERSION_NUM, &v);", 0},
        {"my_ioctl(fd, SG_IO, &h);", 0},
    };
    for (const auto& c : cases) {
        int n = 0;
        for (const std::string& args : calls_of(code_only(c.text), "ioctl")) n += has_token(args, "SG_IO");
        EXPECT_EQ(n, c.sg_io_calls) << c.text;
    }
}

}

