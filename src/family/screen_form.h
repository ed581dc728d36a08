// The frame of a sibling's full-screen form: the machine with its terminal,
// the family's start under it, and both ended in turn.
#pragma once
#include "family/startup.h"

// 0 when the form stands on the screen; otherwise the exit status, with
// the machine closed again.
int form_begin(int argc, char** argv, const ProgramStart& start);
// The family's end, then the machine's; the form's exit status.
int form_end();
