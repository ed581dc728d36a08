// What each program carries: the read-only and the editing programs hold
// none of the destruction code, and no program's library links another's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace {

const char* const destruction_functions[] = {
    "run_session",      "run_method",     "overwrite_pass",          "run_firmware_session",
    "firmware_start",   "firmware_poll",  "firmware_clear_password", "firmware_exit_failure",
};

// The destruction functions that `binary` defines, by nm's demangled symbols.
std::set<std::string> defined_functions(const std::string& binary, std::string& why)
{
    std::string symbols;
    if (run_program({"nm", "-C", "--defined-only", binary}, &symbols) != 0) {
        why = "nm could not read " + binary;
        return {};
    }
    std::set<std::string> found;
    std::istringstream lines(symbols);
    for (std::string line_text; std::getline(lines, line_text);)
        for (const char* name : destruction_functions) {
            // "0000000000046990 T run_session()": the name whole, just before its arguments.
            if (line_text.find(std::string(" ") + name + "(") != std::string::npos) found.insert(name);
        }
    return found;
}

TEST(Layout, OnlyVelqorCarriesTheDestructionCode)
{
    struct Case {
        const char* binary;
        bool destroys;
    } cases[] = {
        {VELQOR_BINARY, true},
        {VELQOR_VERIFY_BINARY, false},
        {VELQOR_COPY_BINARY, false},
        {VELQOR_EDIT_BINARY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        std::string why;
        std::set<std::string> found = defined_functions(c.binary, why);
        ASSERT_TRUE(why.empty()) << why;
        if (c.destroys) {
            // velqor holds them all: the names are the ones the build makes.
            EXPECT_EQ(found.size(), std::size(destruction_functions));
        } else {
            std::string listed;
            for (const std::string& f : found) listed += " " + f;
            EXPECT_TRUE(found.empty()) << "links" << listed;
        }
    }
}

// CMake's own link graph of a fresh configuration of the source tree.
struct LinkGraph {
    std::map<std::string, std::string> shape;                   // target: octagon library, egg executable
    std::vector<std::pair<std::string, std::string>> links;     // (from, to)
};

bool read_link_graph(LinkGraph& g, std::string& why)
{
    char dir_template[] = "/tmp/velqor-graph-XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        why = "no temporary directory";
        return false;
    }
    std::string build = std::string(dir) + "/build", dot = std::string(dir) + "/links.dot";
    std::string out;
    int status = run_program({VELQOR_CMAKE, "-S", VELQOR_SOURCE_DIR, "-B", build, "-G", "Ninja", "--graphviz=" + dot}, &out);
    std::ifstream in(dot);
    std::stringstream text;
    text << in.rdbuf();
    run_program({"rm", "-rf", dir});
    if (status != 0 || text.str().empty()) {
        why = "cmake did not configure the tree: " + out;
        return false;
    }
    // "node3" [ label = "velqor_shell", shape = octagon ];
    // "node3" -> "node5"  // velqor_shell -> velqor_drive
    const std::regex node(R"re("(node\d+)" \[ label = "([^"]+)", shape = (\w+))re");
    const std::regex edge(R"re("node\d+" -> "node\d+".*// (\S+) -> (\S+))re");
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, edge)) g.links.emplace_back(m[1], m[2]);
        else if (std::regex_search(line, m, node)) g.shape[m[2]] = m[3];
    }
    return true;
}

// Each program and the library of what it alone does, as CMakeLists.txt names them.
std::map<std::string, std::string> program_libraries()
{
    std::map<std::string, std::string> out;
    std::istringstream pairs(VELQOR_PROGRAM_LIBRARIES);
    for (std::string pair; std::getline(pairs, pair, ',');) {
        size_t colon = pair.find(':');
        if (colon != std::string::npos) out[pair.substr(colon + 1)] = pair.substr(0, colon);
    }
    return out;
}

TEST(Layout, NoProgramsLibraryLinksAnotherProgramsLibrary)
{
    LinkGraph g;
    std::string why;
    ASSERT_TRUE(read_link_graph(g, why)) << why;
    std::map<std::string, std::string> owner = program_libraries();
    ASSERT_GE(owner.size(), 4u);
    std::set<std::string> linked_by_owner;
    for (const auto& [from, to] : g.links) {
        auto program = owner.find(to);
        if (program == owner.end()) continue;
        if (from == program->second) {
            linked_by_owner.insert(to);
            continue;
        }
        // A test of that program may link it; a library or another program may not.
        bool test = g.shape[from] == "egg" && !owner.count(from) &&
                    std::find_if(owner.begin(), owner.end(), [&](const auto& o) { return o.second == from; }) ==
                        owner.end();
        EXPECT_TRUE(test) << from << " links " << to << ", the library of " << program->second;
    }
    // The list names the libraries the programs really link.
    for (const auto& [library, program] : owner) EXPECT_TRUE(linked_by_owner.count(library)) << program << " " << library;
}

// Only a program's own files include its folder; what a second program
// needs lives below, in the family library or lower.
TEST(Layout, NothingIncludesAnotherProgramsFolder)
{
    namespace fs = std::filesystem;
    const fs::path src = fs::path(VELQOR_SOURCE_DIR) / "src";
    const std::regex include(R"re(#include\s+"programs/([^/"]+)/)re");
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        const std::string relative = fs::relative(e.path(), src).string();
        std::ifstream in(e.path());
        ++files;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            EXPECT_EQ(relative.rfind("programs/" + m[1].str() + "/", 0), 0u)
                << relative << ":" << number << " includes the folder of " << m[1];
        }
    }
    EXPECT_GT(files, 100);
}

}
