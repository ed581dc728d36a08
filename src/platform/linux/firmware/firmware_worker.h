// The firmware erase in progress on the Linux machine, and the wait for a
// command still running when the program ends.
#pragma once

// A security erase or a format still running on the machine's thread is
// waited for (the disk must not be closed under it), telling on standard
// error what is awaited and how it ended; a sanitize running in the device
// is named as going on there. Called once the terminal is given back.
void linux_firmware_settle();
