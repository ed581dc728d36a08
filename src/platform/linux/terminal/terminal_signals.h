// What the terminal keeps for signal handlers: how to give the terminal
// back, and the flags the handlers raise.
#pragma once
#include <termios.h>

// Arms the restore: the terminal modes found at start and the sequences
// that undo ours. Installs the handlers and the signal pipe.
bool terminal_arm(const termios& original, const char* reset_sequence, const char* resume_sequence);
// True from terminal_arm until terminal_restore.
bool terminal_active();

// Gives the terminal back: termios first, then the reset sequences. Only
// async-signal-safe calls, so the signal handlers use it too; safe twice.
void terminal_restore();

// File descriptor that becomes readable when a signal arrived; the input
// pump polls it beside standard input.
int terminal_signal_fd();
// Drains the signal pipe. The first signal seen that ends the program: its number, or 0.
int terminal_take_signals();
// A resize or a resume (SIGCONT) seen since the last call.
bool terminal_take_resize();
bool terminal_take_resume();
