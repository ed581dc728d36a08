// The sector editor: start-up, the disk list, the editor's keys, shutdown.
#pragma once

// The program: returns its exit status. With an argument after argument 0
// (the disk the machine opened alone), that disk opens at once.
int edit_program_main(int argc, const char* const* argv);
