// velqor-copy: the command-line form, from the arguments to the exit status.
#pragma once

// 0 the copy is exact, 1 sectors were unreadable, failed or differ, 2
// refused (nothing written), 128 + n after signal n.
int copy_main(int argc, char** argv);
