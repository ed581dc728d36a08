// Keyboard and mouse of the simulated PC (its video is the shared text page).
#include "platform/bios.h"
#include "platform/sim/sim.h"

namespace {

long idle_polls = 0;

// Runs the clock steps and pauses at the head of the queue; true when a key
// is next. A pause takes one poll (or, for a blocking read, all of it).
bool key_next(bool blocking)
{
    while (!sim.input.empty()) {
        auto& e = sim.input.front();
        if (e.kind == SimMachine::InputEvent::clock) {
            sim_time_passes(e.value);
            sim.input.pop_front();
        } else if (e.kind == SimMachine::InputEvent::calendar_set) {
            sim.clock += e.value;
            sim.input.pop_front();
        } else if (e.kind == SimMachine::InputEvent::idle) {
            if (blocking || --e.value <= 0) sim.input.pop_front();
            if (!blocking) return false;
        } else {
            return true;
        }
    }
    if (blocking || ++idle_polls > sim.idle_limit) {
        idle_polls = 0;
        throw SimStalled();
    }
    return false;
}

}

void bios_keyboard(Registers& r)
{
    if (hi(r.ax) == 0x00) {
        key_next(true);
        r.ax = uint16_t(sim.input.front().value);
        sim.input.pop_front();
        idle_polls = 0;
    } else if (hi(r.ax) == 0x01) {
        if (key_next(false)) {
            r.ax = uint16_t(sim.input.front().value);
            r.flags = uint16_t(r.flags & ~flag_zero);
        } else {
            r.flags = uint16_t(r.flags | flag_zero);
        }
    }
}

void mouse_call(Registers& r)
{
    if (!sim.mouse_installed) {
        r.ax = 0;
        return;
    }
    switch (r.ax) {
    case 0:
        r.ax = 0xFFFF;
        r.bx = 2;
        sim.mouse_shown = -1;
        break;
    case 1:
        if (sim.mouse_shown < 0) ++sim.mouse_shown;
        break;
    case 2:
        --sim.mouse_shown;
        break;
    case 3:
        if (!sim.mouse.empty()) {
            auto& s = sim.mouse.front();
            sim.mouse_x = s.x;
            sim.mouse_y = s.y;
            sim.mouse_buttons = s.buttons;
            if (--s.polls <= 0) sim.mouse.pop_front();
        }
        r.bx = uint16_t(sim.mouse_buttons);
        r.cx = uint16_t(sim.mouse_x);
        r.dx = uint16_t(sim.mouse_y);
        break;
    case 4:
        sim.mouse_x = r.cx;
        sim.mouse_y = r.dx;
        break;
    default:
        break;
    }
}

void sim_reset_input() { idle_polls = 0; }
