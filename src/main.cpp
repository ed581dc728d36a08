#include <vector>

#include "platform/machine.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    int status = machine_open(argc, argv);
    if (status != 0) return status;
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    status = program_main(int(args.size()), args.data());
    machine_close();
    return status;
}
