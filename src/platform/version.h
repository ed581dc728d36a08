// The program's version: the PC program's, as its title shows it, and the
// port's own.
#pragma once
#include <string>

constexpr const char program_version[] = "3.0";
constexpr const char port_version[] = "1.0";

// "velqor 3.0 (Linux port 1.0)"
inline std::string version_line()
{
    return std::string("velqor ") + program_version + " (Linux port " + port_version + ")";
}
