// The program's one-line messages on standard error, each after the
// program's name: "velqor: ..." unless a sibling program names itself first.
#pragma once
#include <string>

#include "platform/program_name.h"

// "<name>: <text>", without a line end.
std::string program_message(const std::string& text);

// program_message(text) and a line end on standard error.
void print_program_message(const std::string& text);
