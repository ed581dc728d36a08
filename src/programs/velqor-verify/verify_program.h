// velqor-verify: the command-line form, from the arguments to the exit status.
#pragma once

// 0 every sector checked matches, 1 some differ or cannot be read, 2 bad
// input, 128 + n after signal n.
int verify_main(int argc, char** argv);
