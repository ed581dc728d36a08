#include "programs/velqor/velqor_program.h"

#include <cstring>

#include "family/main_screen.h"
#include "platform/exit_status.h"
#include "programs/velqor/firmware_session.h"
#include "programs/velqor/run_session.h"

namespace {

bool is_read_back(const char* arg) { return std::strcmp(arg, "/V") == 0 || std::strcmp(arg, "/v") == 0; }

// "/V" standing whole between slashes, as in "/1/V" or "/V/1"; not the
// start of a path such as "/var/1".
bool holds_read_back(const char* arg)
{
    for (const char* p = arg; (p = std::strchr(p, '/')) != nullptr; ++p)
        if ((p[1] == 'V' || p[1] == 'v') && (p[2] == 0 || p[2] == '/')) return true;
    return false;
}

}

// /1 anywhere in the first argument, and nowhere else. /V (either case) as
// any whole argument, or beside /1 in the first. So "/1 /V" and "/1/V" give
// both, "/V /1" read-back alone, and "/var/x" neither.
ProgramStart read_switches(int argc, const char* const* argv)
{
    ProgramStart start;
    const char* first = argc > 1 ? argv[1] : nullptr;
    if (first && std::strstr(first, "/1")) {
        start.single_sector = true;
        if (holds_read_back(first)) start.read_back = true;
    }
    for (int i = 1; i < argc && argv[i]; ++i)
        if (is_read_back(argv[i])) start.read_back = true;
    return start;
}

int program_main(int argc, const char* const* argv)
{
    if (!program_start(argc, argv, read_switches(argc, argv))) return exit_no_memory;
    for (MainScreenResult k = run_main_screen(nullptr, true); k != main_screen_leave; k = run_main_screen(nullptr, true)) {
        if (k == main_screen_firmware) run_firmware_session();
        else if (k == main_screen_rescan) rescan_drives();
        else run_session();
    }
    program_end();
    return exit_done;
}
