// The program's exit statuses, every one of them: the logic ends with the
// first two, the Linux machine with the others.
#pragma once

constexpr int exit_done = 0;            // left the main screen; --help, --version answered
constexpr int exit_no_memory = 1;       // the transfer buffer could not be had
// The verifier and the copier: some sector differs, cannot be read or was not written.
constexpr int exit_sectors_failed = 1;
constexpr int exit_refused = 2;         // an unknown option, a bad disk list or log, no terminal
constexpr int exit_signal_base = 128;   // plus the number of the signal that ended the program
