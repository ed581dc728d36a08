#include "platform/linux/process/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/exit_status.h"
#include "platform/linux/process/printable.h"
#include "platform/linux/process/program_message.h"
#include "platform/version.h"

namespace {

struct HelpEntry {
    const char* name;
    const char* what;       // lines after the first begin with '\n'
};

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

constexpr HelpEntry options[] = {
    {"-h, --help", "show this text"},
    {"--version", "show the version"},
};

constexpr HelpEntry variables[] = {
    {"VELQOR_DISKS", "the disks offered, BIOS drive 80h first: block devices or\n"
                     "image files, separated by colons; unset, the whole disks\n"
                     "that /sys/block lists"},
    {"VELQOR_DISK_LOG", "a file to which one line per disk request is appended,\n"
                        "for reporting a problem"},
    {"VELQOR_BOOT_*", "set by the boot image only (docs/boot-image.md): MEDIUM,\n"
                      "SIGNATURE (a disk carrying it is never offered), SUMMARY,\n"
                      "STICK (the marked disk booted from); with them F5 on the\n"
                      "main screen lists the disks again"},
};

void add_entries(std::string& text, std::span<const HelpEntry> entries)
{
    constexpr size_t column = 20;
    for (const HelpEntry& e : entries) {
        std::string line = std::string("  ") + e.name;
        line.resize(std::max(line.size() + 2, column), ' ');
        for (const char* c = e.what; *c; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(column, ' ');
        }
        text += line + "\n";
    }
}

// False when the text did not reach standard output whole.
bool print_out(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}

CommandLine read_command_line(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || argv[i][0] != '-') continue;
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {CommandLine::help, {}};
        if (arg == "--version") return {CommandLine::version, {}};
        return {CommandLine::refused, std::string(arg)};
    }
    return {CommandLine::run, {}};
}

std::string help_text()
{
    std::string text = "Usage: velqor";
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
            "back: on flash, only that reaches the spare blocks, and rates as Purge.\n"
            "The program never removes a hidden area (HPA, DCO) by itself.\n"
            "\n";
    add_entries(text, switches);
    add_entries(text, options);
    text += "\n";
    add_entries(text, variables);
    text += "\n"
            "The report of a session, WIPE.RPT, is written beside the program file. A\n"
            "saved wipe also leaves there, under a name of its own, its certificate (a\n"
            "one-page PDF), a copy of its report and a JSON record of it:\n"
            "WIPE-<date>-<time>-<disk>[-<serial>].pdf, .RPT and .json. VELQOR.CFG beside\n"
            "the program may name the host, the time zone, the organisation, location,\n"
            "operator and customer (docs/config.md).\n"
            "Needs a terminal of at least 80 x 25. Exit status: 0 when left with Esc,\n"
            "2 when an option, a disk, the log or the terminal is refused, 128 + n\n"
            "after signal n.\n";
    return text;
}

std::string disk_variables_help()
{
    std::string text;
    add_entries(text, variables);
    return text;
}

std::string version_text()
{
    return version_line() + "\n";
}

std::optional<int> answer_command_line(int argc, const char* const* argv)
{
    return answer_command_line(argc, argv, ProgramUsage{"velqor", help_text()});
}

std::optional<int> answer_command_line(int argc, const char* const* argv, const ProgramUsage& program)
{
    CommandLine line = read_command_line(argc, argv);
    if (line.ask == CommandLine::run) return std::nullopt;
    // Every line the machine tells from here on carries the program's name.
    const char* name = program.name;
    set_program_name(name);
    if (line.ask == CommandLine::refused) {
        print_program_message("unknown option '" + printable(line.option) + "'; try " + name + " --help");
        return exit_refused;
    }
    if (!print_out(line.ask == CommandLine::help ? program.help : version_line(name) + "\n")) {
        print_program_message(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
        return exit_refused;
    }
    return exit_done;
}
