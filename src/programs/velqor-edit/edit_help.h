// velqor-edit's command line: its option table and its --help text.
#pragma once
#include <span>
#include <string>

#include "family/option_table.h"

std::span<const OptionEntry> edit_options();
std::string edit_help();
