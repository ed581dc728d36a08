// Sector numbers as the operator types them: decimal, or hex with an h
// suffix ("2048", "800h").
#pragma once
#include <cstdint>
#include <string>

// False for an empty text, another character, or a number past 64 bits.
bool parse_sector_number(const std::string& text, uint64_t& value);
