// velqor-edit: the sector editor of the family, over the same machine.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "programs/velqor-edit/edit_help.h"
#include "edit/edit_program.h"
#include "platform/linux/process/command_line.h"
#include "platform/exit_status.h"
#include "family/machine_arguments.h"
#include "platform/machine.h"

int main(int argc, char** argv)
{
    CommandLine line{};
    // Options are settled first, so that whatever remains in argv can be taken as the disk by the
    // loop below.
    line.ask = CommandLine::Ask(read_program_line(edit_options(), argc, argv, "velqor-edit", line.why));
    if (std::optional<int> answered = answer_command_line(line, {"velqor-edit", edit_help()})) return *answered;
    // The program's own arguments: at most one disk.
    const char* disk = nullptr;
    // A second operand is refused instead of replacing the first.
    for (int i = 1; i < argc; ++i) {
        if (disk) {
            std::fprintf(stderr, "velqor-edit: one disk at most; try velqor-edit --help\n");
            return exit_refused;
        }
        disk = argv[i];
    }
    // A null disk means that none was named.
    int status = machine_open_viewing(argc, argv, disk);
    if (status != 0) return status;
    // The editor gets the machine's argument list instead of argv, asked for only once the machine
    // has opened.
    std::vector<const char*> args = machine_arguments();
    status = edit_program_main(int(args.size()), args.data());
    machine_close();
    return status;
}
