#include "platform/linux/process/program_message.h"

#include <cstdio>

namespace {

const char* name = "velqor";

}

void set_program_name(const char* program) { name = program; }

const char* program_name() { return name; }

std::string program_message(const std::string& text) { return std::string(name) + ": " + text; }

void print_program_message(const std::string& text) { std::fputs((program_message(text) + "\n").c_str(), stderr); }
