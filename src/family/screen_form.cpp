/*
 * Opens the machine, starts the program on the arguments the machine hands back, and closes it
 * again if that start fails, so form_end is owed only after form_begin returns 0.
 */
#include "family/screen_form.h"

#include <vector>

#include "family/machine_arguments.h"
#include "platform/machine.h"

int form_begin(int argc, char** argv, const ProgramStart& start)
{
    int status = machine_open(argc, argv);
    if (status != 0) return status;
    std::vector<const char*> args = machine_arguments();
    if (program_start(int(args.size()), args.data(), start)) return 0;
    machine_close();
    return 1;
}

void form_answer(MainScreenResult k)
{
    if (k == main_screen_rescan) rescan_drives();
}

int form_end()
{
    program_end();
    machine_close();
    return 0;
}
