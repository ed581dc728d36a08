/*
 * Answers help, version and refused options at once; otherwise it opens the machine, runs the
 * program on the arguments the machine hands back, and returns the program's status. machine_close
 * follows only an open that returned 0.
 */
#include <optional>
#include <vector>

#include "platform/linux/process/command_line.h"
#include "family/machine_arguments.h"
#include "platform/machine.h"
#include "programs/velqor/velqor_help.h"
#include "programs/velqor/velqor_program.h"

// main casts the reader's result straight to CommandLine::Ask, which needs equal values in both
// enums.
static_assert(int(CommandLine::refused) == int(ask_refused) && int(CommandLine::version) == int(ask_version));

int main(int argc, char** argv)
{
    // --help, --version and a refused option are answered before any disk
    // or the terminal is touched.
    CommandLine line{};
    line.ask = CommandLine::Ask(read_program_line(velqor_options(), argc, argv, "velqor", line.why));
    if (std::optional<int> answered = answer_command_line(line, {"velqor", velqor_help()})) return *answered;
    int status = machine_open(argc, argv);
    if (status != 0) return status;
    std::vector<const char*> args = machine_arguments();
    status = program_main(int(args.size()), args.data());
    machine_close();
    return status;
}
