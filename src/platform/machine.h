// Start and end of the machine the program runs on.
#pragma once

// Prepares the machine. 0 when ready; otherwise the exit status, after one
// line on standard error says why (a bad disk list, no terminal).
int machine_open(int argc, char** argv);
// The same with the disks opened for viewing (platform/disk_hold.h): the
// one disk named by `disk` when it is not null, else those the ordinary
// start would open, none of them refused for being in use.
int machine_open_viewing(int argc, char** argv, const char* disk);

// The argument vector as DOS hands it over: argument 0 is the program's
// own full path.
int machine_argc();
const char* machine_argv(int i);

// Gives the terminal back and says on standard error what was left out.
// Safe to call twice.
void machine_close();
