#include <optional>
#include <vector>

#include "platform/linux/process/command_line.h"
#include "platform/machine.h"
#include "shell/velqor_program.h"

int main(int argc, char** argv)
{
    // --help, --version and a refused option are answered before any disk
    // or the terminal is touched.
    if (std::optional<int> answered = answer_command_line(argc, argv)) return *answered;
    int status = machine_open(argc, argv);
    if (status != 0) return status;
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    status = program_main(int(args.size()), args.data());
    machine_close();
    return status;
}
