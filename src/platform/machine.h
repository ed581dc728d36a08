// Start and end of the machine the program runs on.
#pragma once

// Prepares the machine. 0 when ready; otherwise the exit status, after one
// line on standard error says why (a bad disk list, no terminal).
int machine_open(int argc, char** argv);

// The argument vector as DOS hands it over: argument 0 is the program's
// own full path.
int machine_argc();
const char* machine_argv(int i);

// Gives the terminal back and says on standard error what was left out.
// Safe to call twice.
void machine_close();
