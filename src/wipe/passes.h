// The overwrite and verify passes over the session's range.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"

constexpr int16_t pass_completed = 0;
constexpr int16_t pass_stopped = 5;

int16_t overwrite_pass(DriveRecord& r);
int16_t verify_pass(DriveRecord& r);
