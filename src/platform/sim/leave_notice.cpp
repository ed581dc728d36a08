/*
 * Records leaving notices and completed sessions in sim, in the order told.
 */
#include "platform/leave_notice.h"

#include "platform/sim/sim.h"

void leave_notice(uint8_t bios_drive, const char* text) { sim.leave_notices.emplace_back(bios_drive, text); }

void leave_notice_session_complete(uint8_t bios_drive) { sim.sessions_complete.push_back(bios_drive); }
