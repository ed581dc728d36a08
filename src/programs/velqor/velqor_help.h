// velqor's command line: the long options it answers before anything is
// opened, and its --help text. The DOS switches (/1, /V) are the program's
// own arguments and pass through.
#pragma once
#include <span>
#include <string>

#include "family/option_table.h"

std::span<const OptionEntry> velqor_options();
std::string velqor_help();
