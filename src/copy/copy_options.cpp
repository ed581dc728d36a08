/*
 * Turns the command line into one CopyOptions in a single pass from left to right, and holds the
 * help text. The `ask` field tells the caller how the reading ended: help and version return as
 * soon as they are met, and a refusal carries its message in `error`. Otherwise source and target
 * are filled in and the copy can go on. No disk or file is opened here, so a path that names
 * nothing still passes and is found out later.
 */
#include "copy/copy_options.h"

#include <string_view>
#include <vector>

namespace {

// Starts from fresh options, so whatever was parsed before the refusal is dropped and the caller
// gets only the reason.
CopyOptions refuse(std::string why)
{
    CopyOptions o;
    o.ask = CopyOptions::refused;
    o.error = std::move(why);
    return o;
}

}

CopyOptions read_copy_options(int argc, const char* const* argv)
{
    CopyOptions o;
    // Only the order of the disks among themselves counts; options may stand before, between or
    // after them. The views point into argv and become strings at the end.
    std::vector<std::string_view> disks;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The first argument that settles the matter wins: `--help --bogus` shows the help,
        // `--bogus --help` is refused.
        if (arg == "--help" || arg == "-h") {
            o.ask = CopyOptions::help;
            return o;
        }
        if (arg == "--version") {
            o.ask = CopyOptions::version;
            return o;
        }
        if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--no-verify") {
            o.verify = false;
        } else if (arg == "--resume") {
            o.resume = true;
        } else if (arg == "--report") {
            o.report = true;
        } else if (arg == "--map" || arg.starts_with("--map=")) {
            if (arg == "--map") {
                if (i + 1 >= argc) return refuse("option '--map' wants a file");
                // Takes the next argument whatever it looks like, so `--map --yes` names a file
                // called `--yes`. Moving i past it keeps the loop from counting the file as a
                // disk.
                o.map = argv[++i];
            } else {
                // `--map=` is six characters long: `--map=a.map` leaves `a.map`, and a bare
                // `--map=` leaves nothing, which the check below refuses. When the option is
                // repeated, the last file stands.
                o.map = std::string(arg.substr(6));
            }
            if (o.map.empty()) return refuse("option '--map' wants a file");
        } else if (arg.starts_with("-") && arg != "-") {
            return refuse("unknown option '" + std::string(arg) + "'; try velqor-copy --help");
        } else {
            // A lone `-` and an empty argument come here too and count as disks.
            disks.push_back(arg);
        }
    }
    if (disks.size() != 2) return refuse("name the source and the target, in that order; try velqor-copy --help");
    o.source = std::string(disks[0]);
    o.target = std::string(disks[1]);
    return o;
}

std::string copy_help_text()
{
    return "Usage: velqor-copy SOURCE TARGET [--yes] [--no-verify] [--map FILE] [--resume] [--report]\n"
           "       velqor-copy            (without arguments: the full-screen form, over the\n"
           "                              disks of VELQOR_DISKS, as velqor lists them)\n"
           "       velqor-copy --help | --version\n"
           "\n"
           "Copies every sector of the disk or image SOURCE onto TARGET, then reads the\n"
           "target back and compares. Everything on TARGET is destroyed.\n"
           "\n"
           "  -y, --yes         no question before the target is written\n"
           "  --no-verify       no read-back comparison after the copy\n"
           "  --map FILE        the map of what was copied and what failed, written as\n"
           "                    the copy goes; by default beside the program, named\n"
           "                    after the target (TARGET-NAME.map)\n"
           "  --resume          go on from the map where an interrupted copy stopped\n"
           "  --report          also write the report MIRROR.RPT beside the program:\n"
           "                    the source's read errors, the target's write and\n"
           "                    verify errors; with its certificate and record:\n"
           "                    MIRROR-YYYYMMDD-HHMMSS-81h[-SERIAL].RPT/.pdf/.json\n"
           "                    (VELQOR.CFG beside the program: host, time zone, audit)\n"
           "\n"
           "A span that cannot be read is read again sector by sector; a sector that\n"
           "still cannot be read is written as zeros and listed. An image TARGET that\n"
           "does not exist is created at the source's size (readable by its owner only).\n"
           "The target is refused when it is mounted, held by another program, behind\n"
           "a loop device, smaller than the source, the source itself, or a disk that\n"
           "holds the source (or lies on it). Without --yes the program names the\n"
           "target and waits for the last four characters of its serial number (an\n"
           "image's whole file name); without a terminal it refuses instead.\n"
           "\n"
           "Exit status: 0 the copy is exact, 1 sectors were unreadable, failed or\n"
           "differ, 2 refused (nothing written), 128 + n after signal n (resume it\n"
           "with --resume).\n";
}
