// What the terminal keeps for signal handlers: how to give the terminal
// back, and the flags the handlers raise.
#pragma once
#include <termios.h>

// Arms the restore: the terminal modes found at start and the sequences
// that undo ours. Installs the handlers and the signal pipe.
bool terminal_arm(const termios& original, const char* reset_sequence, const char* resume_sequence);
// A resize or a resume (SIGCONT) seen since the last call.
bool terminal_take_resize();
bool terminal_take_resume();
