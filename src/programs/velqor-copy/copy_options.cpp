/*
 * Turns the command line of velqor-copy into a CopyOptions and builds the help text. One table of
 * options serves both: next_tool_option matches words against it, and option_help prints it. The
 * loop only collects settings and operands; after it come the requests that end the program early,
 * then the check of the two disk names. Every refusal comes back as a CopyOptions too, so a caller
 * must look for one before it uses the paths. No disk is touched here.
 */
#include "programs/velqor-copy/copy_options.h"

#include <string_view>
#include <vector>

#include "family/tool_frame.h"

namespace {

// Each entry holds the long name, the short one, the name of its value and the help text; a null
// pointer means there is none. A new entry also needs a branch in read_copy_options, or it is
// accepted without effect.
constexpr OptionEntry options[] = {
    {"--yes", "-y", nullptr, "no question before the target is written"},
    {"--no-verify", nullptr, nullptr, "no read-back comparison after the copy"},
    {"--map", nullptr, "FILE", "the map of what was copied and what failed, written as\n"
                               "the copy goes; by default beside the program, named\n"
                               "after the target (TARGET-NAME.map); written only where\n"
                               "no file is or over a map of this same copy"},
    {"--resume", nullptr, nullptr, "go on from the map where an interrupted copy stopped,\n"
                                   "once both disks are found to be those it recorded"},
    {"--report", nullptr, nullptr, "also write the report MIRROR.RPT beside the program:\n"
                                   "the source's read errors, the target's write and\n"
                                   "verify errors; with its certificate and record:\n"
                                   "MIRROR-YYYYMMDD-HHMMSS-81h[-SERIAL].RPT/.pdf/.json\n"
                                   "(VELQOR.CFG beside the program: host, time zone, audit)"},
    help_option,
    version_option,
};

CopyOptions refuse(std::string why) { return refused<CopyOptions>(std::move(why)); }

}

CopyOptions read_copy_options(int argc, const char* const* argv)
{
    CopyOptions o;
    ToolLine line;
    OptionWord w;
    for (int i = 1; next_tool_option(options, argc, argv, "velqor-copy", i, line, w); ++i) {
        // The name is taken from the table entry, not from the word typed, so "-y" reaches the
        // "--yes" branch as well.
        std::string_view name = w.entry->name;
        if (name == "--yes") {
            o.yes = true;
        } else if (name == "--no-verify") {
            o.verify = false;
        } else if (name == "--resume") {
            o.resume = true;
        } else if (name == "--report") {
            o.report = true;
        } else if (name == "--map") {
            o.map = std::string(w.text);
            // Returns at once, whatever else stands on the line.
            if (o.map.empty()) return refuse("option '--map' wants a file");
        }
    }
    // Has to precede the operand count: "velqor-copy --help" names no disks and would otherwise be
    // refused.
    if (line.ask != ask_run) return answered(line, o);
    const std::vector<std::string_view>& disks = line.operands;
    // Exactly two, since position alone tells the disk that is read from the one that is
    // destroyed; one name or three are refused rather than guessed at.
    if (disks.size() != 2) return refuse("name the source and the target, in that order; try velqor-copy --help");
    // Copied into strings of their own, because the operands are only views of text held
    // elsewhere.
    o.source = std::string(disks[0]);
    o.target = std::string(disks[1]);
    return o;
}

std::string copy_help_text()
{
    // The option list follows the table by itself, but the usage line, the prose and the exit
    // statuses are written out here and must be changed by hand along with the behaviour they
    // describe.
    return "Usage: velqor-copy SOURCE TARGET [--yes] [--no-verify] [--map FILE] [--resume] [--report]\n"
           "       velqor-copy            (without arguments: the full-screen form, over the\n"
           "                              disks of VELQOR_DISKS, as velqor lists them)\n"
           "       velqor-copy --help | --version\n"
           "\n"
           "Copies every sector of the disk or image SOURCE onto TARGET, then reads the\n"
           "target back and compares. Everything on TARGET is destroyed.\n"
           "\n" +
           option_help(options) + "\n" + variable_help() +
           "\n"
           "A span that cannot be read is read again sector by sector; a sector that\n"
           "still cannot be read is written as zeros and listed. An image TARGET that\n"
           "does not exist is created at the source's size (readable by its owner only),\n"
           "never under /dev, /proc or /sys. The target is refused when it is mounted,\n"
           "held by another program, behind a loop device, smaller than the source, the\n"
           "source itself, a disk that holds the source (or lies on it), or a loop\n"
           "device over the source or over a file on it. Without --yes the program\n"
           "names the target and waits for the last four characters of its serial\n"
           "number (an image's whole file name); without a terminal it refuses instead.\n"
           "A Velqor boot stick is never a target. A source image whose size is not a\n"
           "whole number of sectors is copied but for its last bytes, and the copy is\n"
           "incomplete.\n"
           "\n"
           "A register named in VELQOR.CFG beside the program is sent each saved set;\n"
           "on leaving the program waits up to 30 s for it and names every set not sent\n"
           "(docs/register.md).\n"
           "Exit status: 0 the copy is exact, 1 sectors were unreadable, failed or\n"
           "differ, 2 refused (nothing written), 128 + n after signal n (resume it\n"
           "with --resume).\n";
}
