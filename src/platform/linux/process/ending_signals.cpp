#include "platform/linux/process/ending_signals.h"

#include <csignal>

std::vector<int> ending_signals()
{
    // Ctrl-C and Ctrl-\ are keys on the full screen, so SIGINT and SIGQUIT
    // come from outside too; so does SIGTRAP, with no debugger to take it;
    // SIGXCPU is a limit.
    std::vector<int> ends = {
        SIGHUP,  SIGINT,    SIGQUIT, SIGTRAP, SIGUSR1, SIGUSR2, SIGALRM,
        SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ends.push_back(sig);
    return ends;
}
