#include "edit/stop_key.h"

#include "platform/bios.h"
#include "ui/input.h"

bool stop_key_waiting()
{
    Registers r{};
    r.ax = 0x0100;
    bios_keyboard(r);
    if ((r.flags & flag_zero) != 0 || (r.ax & 0xFF) != 0x1B) return false;
    read_key();
    return true;
}
