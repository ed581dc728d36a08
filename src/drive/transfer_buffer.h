// The one buffer every sector transfer goes through: allocated at start-up,
// released at shutdown, addressed by the requests as the PC would see it.
#pragma once
#include <cstdint>

constexpr uint16_t transfer_buffer_size = 32768;

extern uint8_t* transfer_buffer;

// Allocates the buffer and gives it its segment; nullptr (after the memory
// message and a key, on a cleared screen) when it cannot be had.
uint8_t* allocate_transfer_buffer(uint16_t size);
