// How a command sent through a pass-through ended, told the same way for
// every transport: whether it could be issued at all is kept apart from
// what the device answered.
#pragma once

enum class Completion {
    done,           // the device ran it; data, if any, came back
    checked,        // the device ended it with sense data (a refusal, or the registers asked for)
    refused,        // the device ended it in error without sense data, or the host failed it
    timed_out,      // the host or the driver gave up waiting
    not_issued,     // the system call failed (errno kept beside it)
};
