// What the editor searches for, and finding it in a block of bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr size_t max_pattern_bytes = 64;

// The bytes to look for: the typed text as it stands (code page 437), or
// with `hex` pairs of hex digits, blanks allowed between the pairs. False
// for an empty or too long pattern, or a hex text that is not whole bytes.
bool parse_pattern(const std::string& typed, bool hex, std::vector<uint8_t>& out);

// Offset of the first match that starts at or after `from`, or `data.size()`
// when none does. Ignoring case folds the ASCII letters and the accented
// letters of code page 437 that have both cases.
size_t find_pattern(std::span<const uint8_t> data, size_t from, std::span<const uint8_t> pattern, bool ignore_case);
