// Start and end of the Linux machine: the disks, their identity, the
// terminal, and the argument vector as DOS would hand it over.
#include "platform/machine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/linux/disks/disk_list.h"
#include "platform/exit_status.h"
#include "platform/linux/firmware/firmware_worker.h"
#include "platform/linux/identity/identify.h"
#include "platform/linux/machine/leave_notice.h"
#include "platform/linux/machine/machine_wait.h"
#include "platform/linux/documents/signing_key.h"
#include "platform/linux/process/own_path.h"
#include "platform/linux/process/pass_notice.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_signals.h"
#include "platform/linux/process/program_message.h"
#include "platform/linux/process/boot_image.h"
#include "platform/linux/process/config_file.h"
#include "platform/linux/register/register_queue.h"
#include "platform/text_page.h"

namespace {

std::vector<std::string> arguments;
bool opened = false;

// A message the disks made whole, named after the program already.
void tell(const std::string& message) { std::fputs((message + "\n").c_str(), stderr); }

// The boot image's screen shows nothing but the program: a line said at
// start stays long enough to be read before the program's screen covers it.
void pause_to_read()
{
    struct timespec t{5, 0};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// On the boot image, when there is nothing to wipe: why, instead of an
// empty list. The account goes to the end screen.
int tell_no_disk()
{
    std::string leaving = linux_disks_report() + linux_disks_seen() + "\n";
    // A CD leaves no stick in /sys/block: the machine has no disk at all.
    std::string why = linux_disks_left_out() != 0 ? "No se encontró ningún disco que borrar: todos están montados o en uso."
                      : linux_disks_marked() != 0 ? "No se encontró ningún disco que borrar: no hay otro que la memoria USB."
                                                  : "No se encontró ningún disco que borrar: la máquina no tiene ninguno.";
    std::fputs((program_message(why) + "\n" + leaving).c_str(), stderr);
    boot_summary_write(why, false, leaving);
    linux_disks_close();
    return exit_refused;
}

// Both starts: `viewing` opens the disks read-only and shared, only `disk`
// when it is given.
int open_machine(int argc, char** argv, bool viewing, const char* disk)
{
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        print_program_message("needs a terminal on standard input and output");
        return exit_refused;
    }
    std::string error;
    if (!boot_settings_read(error)) {
        tell(error);
        return exit_refused;
    }
    arguments.clear();
    arguments.push_back(own_program_path(argc > 0 ? argv[0] : nullptr));
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    std::vector<std::string> complaints;
    load_config_beside(arguments[0], complaints);
    signing_key_load(arguments[0], loaded_config().signing_key, complaints);
    register_begin(arguments[0], loaded_config(), save_medium() == save_read_only || save_medium() == save_nowhere,
                   complaints);
    for (const std::string& line : complaints) tell(line);

    int status = viewing ? linux_disks_open_viewing(error, disk) : linux_disks_open(error);
    if (status != 0) {
        tell(error);
        return status;
    }
    if (boot_image() && linux_disk_count() == 0) return tell_no_disk();
    linux_identify_disks();
    if (boot_image() && !complaints.empty()) pause_to_read();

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

}

int machine_open(int argc, char** argv) { return open_machine(argc, argv, false, nullptr); }

int machine_open_viewing(int argc, char** argv, const char* disk) { return open_machine(argc, argv, true, disk); }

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
    std::string leaving = linux_disks_report() + linux_leave_notices() + signing_failures_told() +
                          register_end(register_leave_seconds).unsent;
    std::fputs(leaving.c_str(), stderr);
    std::fflush(stderr);
    // The end screen names every disk, so that one that came up late and
    // was never offered shows.
    if (boot_image()) leaving += linux_disks_seen() + "\n";
    if (boot_image())
        boot_summary_write(run_summary(save_medium(), boot_wipe_ends()),
                           all_kept_on_stick(save_medium(), boot_wipe_ends()), leaving);
}
