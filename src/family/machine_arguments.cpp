/*
 * Gathers the machine's argument pointers into a vector, in index order.
 */
#include "family/machine_arguments.h"

#include "platform/machine.h"

std::vector<const char*> machine_arguments()
{
    std::vector<const char*> args;
    for (int i = 0; i < machine_argc(); ++i) args.push_back(machine_argv(i));
    return args;
}
