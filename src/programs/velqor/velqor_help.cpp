/*
 * Builds the help text from the switch table here and the shared option table, so the usage line
 * and the lists of entries follow the tables by themselves. The prose between them is fixed text
 * and has to be kept in step by hand. The long options go to the reader in main through
 * velqor_options, while the switches are only described here and take effect in read_switches.
 */
#include "programs/velqor/velqor_help.h"

namespace {

// The switches the program reads from its arguments; a new switch is
// one line here (and its meaning in the program).
constexpr HelpEntry switches[] = {
    {"/1", "write every sector on its own instead of 64 at a time;\n"
           "read from the first argument alone, anywhere in it"},
    {"/V", "after the last overwrite pass, read every sector back and\n"
           "compare it with what was written; a sector that differs\n"
           "is a verify error (RCMP's verifications compare instead);\n"
           "read as any whole argument, or beside /1 in the first:\n"
           "/1 /V and /1/V give both, /V /1 gives /V alone"},
};

}

// Returns a view of the shared table, not a copy; the switches are left out of it because the
// program reads them itself.
std::span<const OptionEntry> velqor_options() { return answer_options; }

// main builds this text on each start, asked for or not, before the machine is opened, so it must
// not depend on anything that opening sets up.
std::string velqor_help()
{
    std::string text = "Usage: velqor";
    // With the two entries above, the line becomes "Usage: velqor [/1] [/V]".
    for (const HelpEntry& s : switches) text += std::string(" [") + s.name + "]";
    text += "\n"
            "       velqor --help | --version\n"
            "\n"
            "Velqor destroys the data on whole disks: pick a disk from the list, pick\n"
            "one of six overwrite methods, confirm, and watch the passes run.\n"
            "The disk you choose is destroyed: every sector of it is overwritten, and\n"
            "nothing can bring the data back.\n"
            "F8 on the main screen erases the highlighted disk through its own\n"
            "firmware instead (NVMe sanitize or format, ATA sanitize or security\n"
            "erase, SCSI sanitize), where the disk offers it, then reads every sector\n"
            "back: on flash, only that reaches the spare blocks. An erase the read-back\n"
            "confirms rates as Purge after a sanitize or a format, as Clear after an\n"
            "ATA security erase; an overwrite rates as Clear.\n"
            "The program never removes a hidden area (HPA, DCO) by itself.\n"
            "\n";
    // The same table feeds the usage line and this list, so a new switch shows up in both, in the
    // same order.
    text += entry_help(switches) + option_help(answer_options) + "\n" + variable_help();
    text += "\n"
            "The report of a session, WIPE.RPT, is written beside the program file. A\n"
            "saved wipe also leaves there, under a name of its own, its certificate (a\n"
            "one-page PDF), a copy of its report and a JSON record of it:\n"
            "WIPE-<date>-<time>-<disk>[-<serial>].pdf, .RPT and .json. VELQOR.CFG beside\n"
            "the program may name the host, the time zone, the organisation, location,\n"
            "operator and customer, on the boot image and on any machine (docs/config.md),\n"
            "and signing_key the workshop's key: each set then has a .sig beside it, made\n"
            "with velqor-verify --new-key and checked with velqor-verify --evidence; and a\n"
            "register to which each saved set is sent (docs/register.md).\n"
            "Needs a terminal of at least 80 x 25. Exit status: 0 when left with Esc,\n"
            "2 when an option, a disk, the log or the terminal is refused, 128 + n\n"
            "after signal n.\n";
    return text;
}
