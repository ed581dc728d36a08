// velqor-verify's full-screen form: the disk list as in velqor, the dialog
// of what the disk should hold, the pass screen, the report question.
#pragma once

// One verification of the disk chosen on the main screen.
void run_verify_session();

// The form from start to end; its exit status.
int verify_screen_main(int argc, char** argv);
