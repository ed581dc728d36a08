#include "platform/leave_notice.h"

#include "platform/sim/sim.h"

void leave_notice(uint8_t bios_drive, const char* text) { sim.leave_notices.emplace_back(bios_drive, text); }
