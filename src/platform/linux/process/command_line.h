// The command line as the Linux program answers it before anything is
// opened: --help and --version on standard output, a refused option on
// one line of standard error. What the line asks is read from the
// program's option table, above the machine.
#pragma once
#include <optional>
#include <string>

struct CommandLine {
    enum Ask { run, help, version, refused } ask;
    std::string why;        // refused: the line after the program's name
};

struct ProgramUsage {
    const char* name;
    std::string help;
};

// The exit status when the command line ends the program here, after the
// answer on standard output or one line on standard error; nothing when the
// program is to run.
std::optional<int> answer_command_line(const CommandLine& line, const ProgramUsage& program);
