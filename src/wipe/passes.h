// The overwrite, verify and comparison passes over a session's range.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "session/session.h"
#include "wipe/pass_kind.h"

// The verify pass's texts, which the firmware erase's read-back shows too.
extern const PassTexts verify_texts;

// Each returns pass_completed or pass_stopped.
int16_t overwrite_pass(WipeSession& ws, DriveRecord& r);
int16_t verify_pass(WipeSession& ws, DriveRecord& r);
// Reads the range back and compares it with what the last overwrite pass
// wrote; with the verify pass's texts where it stands in for one.
int16_t compare_pass(WipeSession& ws, DriveRecord& r, bool instead_of_verify);
