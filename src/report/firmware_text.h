// What the report and the certificate say of a firmware erase session:
// the action, its category, how the disk's erase ended and what the
// read-back found. English, as the report is.
#pragma once
#include <string>

// "Purge (IEEE 2883-2022, NIST SP 800-88 Rev. 2)".
std::string firmware_category_text();
// "Completed", "Failed, device status 00000002h", "Started; the session did not end".
std::string firmware_erase_text();
// "Passed: the whole disk holds one pattern (00000000h); 1000 of 1024 sample sectors counted".
std::string firmware_check_text();
// The session's result, with its failed sectors.
std::string firmware_result_text();
// What became of the security password; empty when none was set.
std::string firmware_password_text();
