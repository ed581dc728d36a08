// Runs velqor-verify or velqor-copy as a script would: standard input from
// a file (/dev/null by default), both outputs kept.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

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
