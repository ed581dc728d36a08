// The CRC-32 of zip and Ethernet (reflected polynomial EDB88320h), the one
// a GPT header and its entry array carry.
#pragma once
#include <cstdint>
#include <span>

uint32_t crc32(std::span<const uint8_t> data);
