// The terminal that shows the text page: start and drawing. Giving it back
// and the signals are terminal_signals.h. Only the Linux machine uses it.
#pragma once
#include <string>

// Takes the terminal (raw mode, alternate screen, colours, mouse reports).
// False, with the reason in `error`, when it cannot be used.
bool terminal_start(std::string& error);

// Sends the differences between the text page and what the terminal shows.
void terminal_push();
// The bell, for the speaker.
void terminal_bell();
// True when the terminal reports mouse events.
bool terminal_has_mouse();
