// The copier's command line, read into a plain record.
#pragma once
#include <string>

#include "family/option_table.h"

struct CopyOptions {
    enum Ask { run, help, version, refused } ask = run;
    std::string error;          // refused: the one line that says why
    std::string source, target;
    bool yes = false;           // no question before the target is written
    bool verify = true;         // read the target back and compare
    bool resume = false;
    bool report = false;        // MIRROR.RPT beside the program
    std::string map;            // empty: beside the program, after the target
};

// Read in the order of the family's answers, so that a line's end passes as is.
static_assert(int(CopyOptions::refused) == int(ask_refused) && int(CopyOptions::version) == int(ask_version));

CopyOptions read_copy_options(int argc, const char* const* argv);
std::string copy_help_text();
