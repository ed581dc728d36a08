// Small texts the editor's screens build: printf into a string, and paths
// the machine names shown in ASCII.
#pragma once
#include <cstdio>
#include <string>

template <typename... Values>
std::string format(const char* f, Values... values)
{
    char text[300];
    std::snprintf(text, sizeof text, f, values...);
    return text;
}

// Bytes outside printable ASCII shown as '?': a path is the machine's
// UTF-8, not code page 437.
inline std::string ascii(const std::string& s)
{
    std::string out;
    for (char c : s) out += (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ? '?' : c;
    return out;
}
