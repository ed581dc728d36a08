#include "platform/linux/process/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/linux/process/program_message.h"
#include "platform/version.h"

namespace {

// False when the text did not reach standard output whole.
bool print_out(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}

std::optional<int> answer_command_line(const CommandLine& line, const ProgramUsage& program)
{
    if (line.ask == CommandLine::run) return std::nullopt;
    // Every line the machine tells from here on carries the program's name.
    set_program_name(program.name);
    if (line.ask == CommandLine::refused) {
        print_program_message(line.why);
        return exit_refused;
    }
    if (!print_out(line.ask == CommandLine::help ? program.help : version_line(program.name) + "\n")) {
        print_program_message(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
        return exit_refused;
    }
    return exit_done;
}
