// velqor-edit: the sector editor of the family, over the same machine.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_program.h"
#include "platform/linux/process/command_line.h"
#include "platform/exit_status.h"
#include "platform/machine.h"

namespace {

// Adjacent literals are joined by the compiler before any + applies, so the text is three pieces
// with disk_variables_help() in the middle.
std::string editor_help()
{
    return "Usage: velqor-edit [DISK]\n"
           "       velqor-edit --help | --version\n"
           "\n"
           "Velqor's sector editor: look at the sectors of a disk in hex and as text,\n"
           "as a partition table (MBR, extended partitions, GPT), a FAT, exFAT or NTFS\n"
           "boot record, FAT directory entries and FAT entries; search it, save sectors\n"
           "to a file, and write a sector you changed or a file's contents after you\n"
           "confirm it.\n"
           "\n"
           "  DISK              a block device or an image file to open at once;\n"
           "                    without it, the disks of VELQOR_DISKS (or /sys/block)\n"
           "                    are listed\n"
           "  -h, --help        show this text\n"
           "  --version         show the version\n"
           "\n" +
           disk_variables_help() +
           "\n"
           "Disks are opened for viewing only; the first write takes the disk\n"
           "exclusively, and is refused while it is mounted, held by another program\n"
           "or backs a loop device. Each write adds a line with the sector's SHA-256\n"
           "before and after to VELQOR-EDIT.LOG beside the program file.\n"
           "Keys: F2 hex, F3 text, F4 partitions, F5 boot record, F6 directory,\n"
           "F7 FAT, PgUp/PgDn previous/next sector, Home/End first/last, Ctrl+G go to\n"
           "a sector (decimal, or hex with h), Ctrl+F search, Ctrl+N next match,\n"
           "Ctrl+S save sectors, Ctrl+L load a file, Ctrl+E edit, Ctrl+W write, Esc back.\n"
           "Needs a terminal of at least 80 x 25. Exit status: 0 when left with Esc,\n"
           "2 when an option, a disk, the log or the terminal is refused, 128 + n\n"
           "after signal n.\n";
}

}

int main(int argc, char** argv)
{
    ProgramUsage usage{"velqor-edit", editor_help()};
    // A value here means the command line has been dealt with, and it becomes the exit status
    // before any disk is touched.
    if (std::optional<int> answered = answer_command_line(argc, argv, usage)) return *answered;
    // The program's own arguments: at most one disk.
    const char* disk = nullptr;
    // Whatever argument remains is taken as the disk. A second one ends the program before the
    // machine is opened, and with no argument disk stays null.
    for (int i = 1; i < argc; ++i) {
        if (disk) {
            std::fprintf(stderr, "velqor-edit: one disk at most; try velqor-edit --help\n");
            return exit_refused;
        }
        disk = argv[i];
    }
    int status = machine_open_viewing(argc, argv, disk);
    // A nonzero status leaves without machine_close, which is called only after a successful
    // opening.
    if (status != 0) return status;
    // The editor gets the machine's argument list, read after opening, and not this function's
    // argv. The vector copies only the pointers, so the editor runs before machine_close.
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    status = edit_program_main(int(args.size()), args.data());
    machine_close();
    // The editor's own status, kept across the closing, becomes the exit status.
    return status;
}
