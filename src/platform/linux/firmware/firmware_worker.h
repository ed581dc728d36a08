// The firmware erase in progress on the Linux machine, and the wait for a
// command still running when the program ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/firmware_erase.h"

// One erase at a time, of the disk `drive`, on a descriptor of its own.
struct Running {
    uint8_t drive = 0;
    int fd = -1;
    FirmwareFamily family = fw_none;
    bool background = false;                // a sanitize, polled in the device
    std::thread worker;                     // a command that answers at its end
    std::atomic<bool> finished{false};
    FirmwareStatus result{};                // the worker's, once finished
};
extern Running running;

// The worker joined, the descriptor given back (the page cache dropped
// first: it holds the old data), the record cleared.
void end_running();

// A security erase or a format still running on the machine's thread is
// waited for (the disk must not be closed under it), telling on standard
// error what is awaited and how it ended; a sanitize running in the device
// is named as going on there. Called once the terminal is given back.
void linux_firmware_settle();
