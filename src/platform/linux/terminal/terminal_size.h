// Whether the operator can see the page, asked of the terminal itself: the
// input reader's thread and the pump both need it, apart from the drawing.
#pragma once

// True when the terminal is too small for the page, so that it shows the
// size notice instead. Safe from any thread, and up to date before the
// resize signal is handled.
bool terminal_blind();
