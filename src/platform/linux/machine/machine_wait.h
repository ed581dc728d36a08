// What the Linux machine does besides its start and end (platform/machine.h).
#pragma once

// The step before the program waits for the operator (a key, a click):
// every disk written since the last flush is made durable, and no pass is
// running any more, so a signal then names none.
void machine_before_wait();
