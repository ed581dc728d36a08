#include "edit/stop_key.h"

#include "platform/bios.h"
#include "platform/cp437.h"
#include "ui/console.h"
#include "ui/dialog.h"
#include "ui/input.h"
#include "ui/save_stack.h"
#include "ui/screen.h"

namespace {

// Requests a read makes before it says so: a table or a directory of the
// usual size is read without a box flashing up.
constexpr int quiet_requests = 16;
constexpr int x1 = 16, y1 = 10, x2 = 64, y2 = 14;

}

bool stop_key_waiting()
{
    Registers r{};
    r.ax = 0x0100;
    bios_keyboard(r);
    if ((r.flags & flag_zero) != 0 || (r.ax & 0xFF) != 0x1B) return false;
    read_key();
    return true;
}

bool long_read_step(LongRead& r)
{
    if (r.stopped) return false;
    // A read of one request is over in a moment: the keys typed meanwhile
    // are for whatever comes after it.
    if (++r.requests > 1 && stop_key_waiting()) r.stopped = true;
    if (!r.stopped && r.requests == quiet_requests) {
        // Not open_frame: a key typed ahead is no answer to this box, and
        // stays for what comes after it.
        mouse_hide();
        save_area(x1, y1, x2, y2, true);
        draw_frame(x1, y1, x2, y2, "Lectura del disco"_cp);
        save_area_done();
        console_window(x1, y1, x2, y2);
        console_attribute(color_window);
        console_goto(3, 2);
        console_printf("%s", r.what);
        console_goto(3, 3);
        console_printf("%s", "Esc detiene la lectura"_cp.c_str());
        r.box_shown = true;
    }
    return !r.stopped;
}

void long_read_end(LongRead& r)
{
    if (r.box_shown) close_frame(x1, y1, x2, y2);
    r.box_shown = false;
}
