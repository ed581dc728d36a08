// Runs velqor-verify or velqor-copy as a script would: standard input from
// a file (/dev/null by default), both outputs kept.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"
#include "support/record_schema.h"

struct ToolRun {
    int status;
    std::string out, err;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `dir` holds the outputs; arguments are quoted for the shell.
inline ToolRun run_tool(const std::string& binary, const std::vector<std::string>& args, const std::string& dir,
                        const std::string& input = "/dev/null")
{
    auto quoted = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    std::string line = "exec " + quoted(binary);
    for (const std::string& a : args) line += " " + quoted(a);
    line += " <" + quoted(input) + " >" + quoted(dir + "/out") + " 2>" + quoted(dir + "/err");
    int status = run_program({"sh", "-c", line});
    return {status, slurp(dir + "/out"), slurp(dir + "/err")};
}

// Starts `binary` as run_tool runs it, without waiting for it: its pid, or
// -1 when it could not be started.
inline pid_t start_tool(const std::string& binary, const std::vector<std::string>& args, const std::string& dir)
{
    std::vector<std::string> words{binary};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An image of `sectors` sectors of 512 bytes, sector s filled with (s * 7 + seed)
// or, with `zeros`, all zero.
inline void make_image(const std::string& path, uint64_t sectors, uint8_t seed, bool zeros = false)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string sector(512, '\0');
    for (uint64_t s = 0; s < sectors; ++s) {
        if (!zeros) sector.assign(512, char(uint8_t(s * 7 + seed)));
        out.write(sector.data(), 512);
    }
}

// Writes `bytes` at sector `lba` of an image.
inline void poke(const std::string& path, uint64_t lba, const std::string& bytes)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(lba * 512));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// The stems (paths without extension) of the document sets named `word`-...
// in `dir` that have all three files: .RPT, .pdf and .json.
inline std::vector<std::string> document_sets(const std::string& dir, const std::string& word)
{
    std::vector<std::string> stems;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(word + "-", 0) != 0 || entry.path().extension() != ".RPT") continue;
        std::string stem = dir + "/" + entry.path().stem().string();
        if (std::filesystem::exists(stem + ".pdf") && std::filesystem::exists(stem + ".json")) stems.push_back(stem);
    }
    return stems;
}

// Checks that the one `word` set in `dir` holds `report` byte for byte, a
// PDF, and a record of `kind`, as its schema describes it, with the
// report's name and the verdict.
inline void expect_one_document_set(const std::string& dir, const std::string& word, const std::string& report,
                                    const std::string& kind, const std::string& verdict)
{
    std::vector<std::string> stems = document_sets(dir, word);
    ASSERT_EQ(stems.size(), 1u) << word;
    EXPECT_EQ(slurp(stems[0] + ".RPT"), report);
    EXPECT_EQ(slurp(stems[0] + ".pdf").rfind("%PDF-", 0), 0u);
    std::string record = slurp(stems[0] + ".json");
    EXPECT_EQ(record_schema_errors(stems[0] + ".json"), "");
    EXPECT_NE(record.find("\"kind\": \"" + kind + "\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"verdict\": \"" + verdict + "\""), std::string::npos) << record;
    std::string name = std::filesystem::path(stems[0]).filename().string() + ".RPT";
    EXPECT_NE(record.find("\"file\": \"" + name + "\""), std::string::npos) << record;
}
