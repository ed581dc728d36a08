// The frame of a sibling's full-screen form: the machine with its terminal,
// the family's start under it, and both ended in turn.
#pragma once
#include "family/main_screen.h"
#include "family/startup.h"

// 0 when the form stands on the screen; otherwise the exit status, with
// the machine closed again.
int form_begin(int argc, char** argv, const ProgramStart& start);
// What the main screen answered that the family deals with itself: F5 on
// the boot image lists the disks again, as its status line offers.
void form_answer(MainScreenResult k);
// The family's end, then the machine's; the form's exit status.
int form_end();
