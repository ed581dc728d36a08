// The command line as the Linux program reads it before anything is opened:
// the PC program's switches (/1) go through to it, --help and --version are
// answered at once, and any other argument that begins with '-' is refused.
#pragma once
#include <optional>
#include <string>

struct CommandLine {
    enum Ask { run, help, version, refused } ask;
    std::string option;     // the refused argument, as typed
};

// The first of --help, -h, --version or an unknown option decides; an
// argument that does not begin with '-' is the program's own.
CommandLine read_command_line(int argc, const char* const* argv);

// The exit status when the command line ends the program here, after the
// answer on standard output or one line on standard error; nothing when the
// program is to run.
std::optional<int> answer_command_line(int argc, const char* const* argv);

// The same for any program of the family: its name in the messages and the
// version line, and its help text.
struct ProgramUsage {
    const char* name;
    std::string help;
};
std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramUsage& program);

std::string help_text();
// The lines naming the environment variables every program of the family reads.
std::string disk_variables_help();
std::string version_text();
