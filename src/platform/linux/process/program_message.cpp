/*
 * Joins program name, text and line end first, so printing takes one fputs call.
 */
#include "platform/linux/process/program_message.h"

#include <cstdio>

std::string program_message(const std::string& text) { return std::string(program_name()) + ": " + text; }

void print_program_message(const std::string& text) { std::fputs((program_message(text) + "\n").c_str(), stderr); }
