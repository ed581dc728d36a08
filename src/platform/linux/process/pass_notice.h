// What the program says when a signal ends it in the middle of a pass: the
// disk being written is only partly overwritten. A pass is running from a
// write to a disk until the program next waits for the operator.
#pragma once
#include <cstdint>
#include <string>

// A write to BIOS drive `drive`, the disk at `path`, is going out.
void pass_notice_write(uint8_t drive, const std::string& path);
// The program is about to wait for the operator: no pass is running.
void pass_notice_wait();
// Tells on standard error, when a pass is running, which disk it was
// writing. Only async-signal-safe calls: the crash handler uses it too.
void pass_notice_tell();
