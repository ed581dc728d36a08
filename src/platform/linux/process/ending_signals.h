// The signals that ask a program to end: every signal whose default action
// ends the process, other than those only the program's own fault raises.
#pragma once
#include <vector>

// SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM and the
// others of that kind, the real-time signals among them.
std::vector<int> ending_signals();
