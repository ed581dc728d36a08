// One line per sector the editor wrote, in VELQOR-EDIT.LOG beside the
// program, so that any change can be told later: when, which disk and
// sector, and the SHA-256 of the sector before and after.
#pragma once
#include <cstdint>
#include <span>
#include <string>

constexpr const char* write_log_name = "VELQOR-EDIT.LOG";

// The log's path: the program's directory (up to its last '/' or '\') and the name.
std::string write_log_path(const std::string& program_path);
// 64 lower-case hex digits.
std::string sha256_hex(std::span<const uint8_t> data);
// "2026-12-26 10:15:00 80h /dev/sdb sector 2048 old <sha> new <sha> written\n".
std::string write_log_line(uint8_t drive, const std::string& location, uint64_t lba,
                           std::span<const uint8_t> before, std::span<const uint8_t> after, const char* outcome);
// False when the line did not reach the log whole.
bool append_write_log(const std::string& program_path, const std::string& line);
