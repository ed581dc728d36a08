// The terminal that shows the text page: start, drawing, restore, signals.
// Only the Linux machine uses it.
#pragma once
#include <string>

// Takes the terminal (raw mode, alternate screen, colours, mouse reports).
// False, with the reason in `error`, when it cannot be used.
bool terminal_start(std::string& error);
bool terminal_active();

// Gives the terminal back: termios first, then the reset sequences. Only
// async-signal-safe calls, so the signal handlers use it too; safe twice.
void terminal_restore();

// Sends the differences between the text page and what the terminal shows.
void terminal_push();
// True when the terminal is too small for the page, so that it shows the
// size notice instead. Asks the terminal itself: safe from any thread, and
// up to date before the resize signal is handled.
bool terminal_blind();
// The bell, for the speaker.
void terminal_bell();
// True when the terminal reports mouse events.
bool terminal_has_mouse();

// File descriptor that becomes readable when a signal arrived; the input
// pump polls it beside standard input.
int terminal_signal_fd();
// Drains the signal pipe. The first signal seen that ends the program: its number, or 0.
int terminal_take_signals();
