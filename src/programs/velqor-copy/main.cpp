#include "platform/program_name.h"
#include "programs/velqor-copy/copy_program.h"
#include "programs/velqor-copy/copy_screen.h"

// Without arguments, the full-screen form for an operator at a terminal.
int main(int argc, char** argv)
{
    set_program_name("velqor-copy");
    return argc <= 1 ? copy_screen_main(argc, argv) : copy_main(argc, argv);
}
