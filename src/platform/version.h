// The program's version: the PC program's, as its title shows it, and the
// port's own.
#pragma once
#include <string>

constexpr const char program_version[] = "3.0";
constexpr const char port_version[] = "1.0";

// "velqor 3.0 (Linux port 1.0)"; the family's other programs give their own name.
inline std::string version_line(const char* program = "velqor")
{
    return std::string(program) + " " + program_version + " (Linux port " + port_version + ")";
}
