// Certificates read back with poppler's tools, for the tests that check them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/programs.h"

// True when `program` is an executable file in one of PATH's directories.
inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The text of the PDF as pdftotext lays it out.
inline std::string pdf_text(const std::string& pdf)
{
    std::string out;
    EXPECT_EQ(run_program({"pdftotext", "-layout", pdf, "-"}, &out), 0) << pdf;
    return out;
}

// Its page count as pdfinfo tells it, or -1.
inline int pdf_pages(const std::string& pdf)
{
    std::string out;
    EXPECT_EQ(run_program({"pdfinfo", pdf}, &out), 0) << pdf;
    size_t at = out.find("\nPages:");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 7);
}
