#include "platform/program_name.h"
#include "programs/velqor-verify/verify_program.h"
#include "programs/velqor-verify/verify_screen.h"

// Without arguments, the full-screen form for an operator at a terminal.
int main(int argc, char** argv)
{
    set_program_name("velqor-verify");
    return argc <= 1 ? verify_screen_main(argc, argv) : verify_main(argc, argv);
}
