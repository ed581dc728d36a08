// The question before the target is destroyed, on a terminal's line.
#pragma once
#include <cstdint>
#include <string>

#include "drive/range_read.h"

// What the operator types to go on: the last four characters of the
// target's serial number (blanks around it dropped), or, for a disk
// without one, the last part of its path.
std::string confirmation_word(const std::string& serial, const std::string& target_path);

// Names the target (model, serial, size; or, `created` just now, says it is
// a new image) on standard error and reads the answer from standard input.
// True when the operator typed the word.
bool confirm_target(uint8_t target, const std::string& target_path, const std::string& source_path,
                    const DiskSize& size, bool created);
// What is said of an image made for the target: "... does not exist: ...".
std::string created_text(const std::string& target_path, const DiskSize& size);
