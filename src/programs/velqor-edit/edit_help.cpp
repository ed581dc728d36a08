/*
 * Supplies the sector editor's option table and builds its help text. Both use the shared
 * answer_options, so the options handed to the command line's reader and those listed in the help
 * come from one table, while the disk operand is described only here.
 */
#include "programs/velqor-edit/edit_help.h"

namespace {

constexpr HelpEntry operands[] = {
    {"DISK", "a block device or an image file to open at once;\n"
             "without it, the disks of VELQOR_DISKS (or /sys/block)\n"
             "are listed"},
};

}

std::span<const OptionEntry> edit_options() { return answer_options; }

std::string edit_help()
{
    // Adjacent literals are joined by the compiler; the first + then meets the result of
    // entry_help, since two plain literals could not be added. The keys and exit statuses are
    // written out by hand and have to follow the editor when it changes.
    return "Usage: velqor-edit [DISK]\n"
           "       velqor-edit --help | --version\n"
           "\n"
           "Velqor's sector editor: look at the sectors of a disk in hex and as text,\n"
           "as a partition table (MBR, extended partitions, GPT), a FAT, exFAT or NTFS\n"
           "boot record, FAT directory entries and FAT entries; search it, save sectors\n"
           "to a file, and write a sector you changed or a file's contents after you\n"
           "confirm it.\n"
           "\n" +
           entry_help(operands) + option_help(answer_options) + "\n" + variable_help() +
           "\n"
           "Disks are opened for viewing only; the first write takes the disk\n"
           "exclusively, and is refused while it is mounted, held by another program\n"
           "or backs a loop device, and on a Velqor boot stick. Each write adds a line\n"
           "with the sector's SHA-256 before and after to VELQOR-EDIT.LOG beside the\n"
           "program file.\n"
           "Keys: F2 hex, F3 text, F4 partitions, F5 boot record, F6 directory,\n"
           "F7 FAT, PgUp/PgDn previous/next sector, Home/End first/last, Ctrl+G go to\n"
           "a sector (decimal, or hex with h), Ctrl+F search, Ctrl+N next match,\n"
           "Ctrl+S save sectors, Ctrl+L load a file, Ctrl+E edit, Ctrl+W write, Esc back.\n"
           "Needs a terminal of at least 80 x 25. Exit status: 0 when left with Esc,\n"
           "2 when an option, a disk, the log or the terminal is refused, 128 + n\n"
           "after signal n.\n";
}
