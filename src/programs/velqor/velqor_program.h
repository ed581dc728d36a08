// velqor: its switches, and its loop over the main screen.
#pragma once
#include "family/startup.h"

// The switches /1 (single-sector mode) and /V (read-back mode) of the
// command line.
ProgramStart read_switches(int argc, const char* const* argv);

// The program: returns its exit status.
int program_main(int argc, const char* const* argv);
