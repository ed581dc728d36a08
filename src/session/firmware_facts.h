// What a firmware erase session did: the action, how the disk's own erase
// ended, and what the read-back found. Plain data in the session record.
#pragma once
#include <cstdint>

// Which test of the read-back passed, or why none did.
enum PurgeCheck : uint8_t {
    check_not_run,          // the read-back did not run
    check_one_pattern,      // the whole disk holds one pattern throughout
    check_samples_changed,  // every counted sample sector changed
    check_failed,           // neither: unreadable sectors, unchanged samples, or nothing counted
    check_stopped,          // the operator stopped the read-back
};

struct FirmwareFacts {
    bool chosen = false;            // this session erased through the firmware
    uint8_t action = 0;             // a FirmwareAction
    bool erase_done = false;        // the disk said its erase ended well
    bool erase_failed = false;
    uint32_t device_status = 0;     // the disk's status after a failure
    bool password_left = false;     // the disk keeps the security password
    bool password_cleared = false;  // the program removed it after a failure
    bool failure_mode_exited = false;
    PurgeCheck check = check_not_run;
    uint32_t pattern = 0;           // the word found throughout, for check_one_pattern
    uint32_t samples = 0;           // sample sectors hashed before the erase
    uint32_t samples_counted = 0;   // of them, those not one byte repeated
    uint32_t samples_unchanged = 0;
};
