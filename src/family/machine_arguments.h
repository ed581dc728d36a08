// The program's arguments once the machine is open, apart from the forms'
// frame so that a program with a start of its own (the editor) links no
// more than this.
#pragma once
#include <vector>

// The path of the program first, the machine's own options taken out.
std::vector<const char*> machine_arguments();
