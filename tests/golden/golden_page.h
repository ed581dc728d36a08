// Golden pages: the 80 x 25 text page of the simulated PC dumped as text
// and compared with a file in this folder, so that a moved column or a
// changed colour shows as a diff of the file. The dump has three blocks of
// 25 rows, each row framed by its number and bars: the characters (code
// page 437 as UTF-8), then the foreground and the background nibble of each
// cell's attribute in hex, so every block lines up column for column.
//
// VELQOR_UPDATE_GOLDEN=1 rewrites the files from the screens instead of
// comparing; review the change with git diff before committing it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/text_page.h"

namespace golden {

inline std::string row_label(int row)
{
    char label[4];
    std::snprintf(label, sizeof label, "%02d", row);
    return label;
}

// The page as the golden files hold it.
inline std::string page_dump()
{
    static const char hex[] = "0123456789ABCDEF";
    const uint8_t* page = text_page();
    std::string text, foreground, background;
    for (int row = 1; row <= screen_rows; ++row) {
        std::string chars, fore, back;
        for (int column = 1; column <= screen_columns; ++column) {
            const uint8_t* cell = page + ((row - 1) * screen_columns + column - 1) * 2;
            chars += char(cell[0]);
            fore += hex[cell[1] & 0x0F];
            back += hex[cell[1] >> 4];
        }
        text += row_label(row) + "|" + cp437_to_utf8(chars) + "|\n";
        foreground += row_label(row) + "|" + fore + "|\n";
        background += row_label(row) + "|" + back + "|\n";
    }
    return "text\n" + text + "foreground\n" + foreground + "background\n" + background;
}

inline std::vector<std::string> lines_of(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The differing lines, golden above actual, with a caret under the first
// differing column (counted in characters, not bytes).
inline std::string describe_difference(const std::string& expected, const std::string& actual)
{
    auto want = lines_of(expected), got = lines_of(actual);
    std::string block, out;
    size_t shown = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const std::string w = i < want.size() ? want[i] : "", g = i < got.size() ? got[i] : "";
        if (w.find('|') == std::string::npos && w == g) block = w;
        if (w == g) continue;
        if (++shown > 30) {
            out += "... more rows differ\n";
            break;
        }
        if (w.empty() || g.empty()) {
            const char* where = w.empty() ? "the golden page" : "the screen's dump";
            out += "line " + std::to_string(i + 1) + " is missing from " + where + ":\n";
            out += "- " + w + "\n+ " + g + "\n";
            continue;
        }
        size_t at = 0;
        while (at < w.size() && at < g.size() && w[at] == g[at]) ++at;
        while (at > 0 && at < g.size() && (static_cast<unsigned char>(g[at]) & 0xC0) == 0x80) --at;
        int column = 0;
        for (size_t k = 0; k < at; ++k) column += (static_cast<unsigned char>(g[k]) & 0xC0) != 0x80;
        out += block + " row " + g.substr(0, 2) + ", from column " + std::to_string(column - 2) + ":\n";
        out += "- " + w + "\n+ " + g + "\n  " + std::string(size_t(column), ' ') + "^\n";
    }
    return out;
}

inline std::string path_of(const std::string& name)
{
    return std::string(VELQOR_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
}

inline bool updating()
{
    const char* v = std::getenv("VELQOR_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// Compares the page with tests/golden/<name>.txt, or rewrites that file
// when VELQOR_UPDATE_GOLDEN is set.
inline void expect_page(const std::string& name)
{
    const std::string path = path_of(name), actual = page_dump();
    if (updating()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        EXPECT_TRUE(out.flush()) << "cannot write " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no golden page " << path << "; VELQOR_UPDATE_GOLDEN=1 writes it";
        return;
    }
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == actual) return;
    ADD_FAILURE() << "the screen differs from " << path << " (- golden, + now):\n"
                  << describe_difference(expected, actual)
                  << "If the change is meant, VELQOR_UPDATE_GOLDEN=1 rewrites the file.";
}

}
