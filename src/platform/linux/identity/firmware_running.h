// The firmware erase still running on the machine: the one disk, its
// descriptor and the thread of a command that answers only at its end.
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

// Waits for the worker, gives the descriptor back and clears the record.
void end_running();
