// What the program says on leaving, a signal's way or the operator's, about
// a disk whose session did not run all its passes: it is only partly
// overwritten. A disk is named from its first write until its session has
// run every pass, so a signal at the stop question, after a stop or at the
// report question still names it.
#pragma once
#include <cstdint>
#include <string>

// A write to BIOS drive `drive`, the disk at `path`, is going out.
void pass_notice_write(uint8_t drive, const std::string& path);
// The session on BIOS drive `drive` ran all its passes.
void pass_notice_complete(uint8_t drive);
// Tells on standard error, once, each disk left partly overwritten. Only
// async-signal-safe calls: the crash handler uses it too.
void pass_notice_tell();
