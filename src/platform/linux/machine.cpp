// Start and end of the Linux machine: the disks, their identity, the
// terminal, and the argument vector as DOS would hand it over.
#include "platform/machine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/linux/disks/disk_list.h"
#include "platform/exit_status.h"
#include "platform/linux/identity/firmware_commands.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/process/leave_notice.h"
#include "platform/linux/machine.h"
#include "platform/linux/process/own_path.h"
#include "platform/linux/process/pass_notice.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_signals.h"
#include "platform/linux/process/program_message.h"
#include "platform/text_page.h"

namespace {

std::vector<std::string> arguments;
bool opened = false;

// A message the disks made whole, named after the program already.
void tell(const std::string& message) { std::fputs((message + "\n").c_str(), stderr); }

}

int machine_open(int argc, char** argv)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        print_program_message("needs a terminal on standard input and output");
        return exit_refused;
    }
    std::string error;
    int status = linux_disks_open(error);
    if (status != 0) {
        tell(error);
        return status;
    }
    linux_identify_disks();

    arguments.clear();
    arguments.push_back(own_program_path(argc > 0 ? argv[0] : nullptr));
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);

    // The page as a freshly cleared DOS screen.
    text_page_reset();
    if (!terminal_start(error)) {
        linux_disks_close();
        print_program_message(error);
        return exit_refused;
    }
    opened = true;
    return 0;
}

int machine_argc() { return int(arguments.size()); }

const char* machine_argv(int i)
{
    return i >= 0 && i < int(arguments.size()) ? arguments[size_t(i)].c_str() : nullptr;
}

void machine_before_wait() { linux_disks_flush(); }

void machine_close()
{
    terminal_restore();
    if (!opened) return;
    opened = false;
    // A firmware command still running holds the disk.
    linux_firmware_settle();
    linux_disks_close();
    pass_notice_tell();     // unless a signal's end told it already
    std::string report = linux_disks_report();
    if (!report.empty()) std::fputs(report.c_str(), stderr);
    std::fputs(linux_leave_notices().c_str(), stderr);
    std::fflush(stderr);
}
