// The one buffer every sector transfer goes through: allocated at start-up,
// released at shutdown, addressed by the requests as the PC would see it.
#pragma once
#include <cstdint>

constexpr uint16_t transfer_buffer_size = 32768;

extern uint8_t* transfer_buffer;
