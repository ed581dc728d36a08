// velqor-copy's full-screen form: the source and the target from velqor's
// disk list, velqor's confirmation naming the target, the pass screen for
// the copy and then the comparison, the report question.
#pragma once

// One copy, from the disk chosen on the main screen.
void run_copy_session();

// The form from start to end; its exit status.
int copy_screen_main(int argc, char** argv);
