/*
 * Wraps the BIOS keyboard calls, the mouse driver calls and the speaker. Callers poll
 * key_available and then take the key with read_key, which would wait if none were queued. Only
 * showing and hiding the pointer check session.mouse_absent; the other mouse calls leave that to
 * the caller.
 */
#include "ui/input.h"

#include "platform/bios.h"
#include "platform/dos.h"
#include "session/session.h"

int key_available()
{
    // One int 16h call: the passes use it as their stop check between requests.
    Registers r{};
    // Function 1 only looks: the zero flag is set when no key waits.
    r.ax = 0x0100;
    bios_keyboard(r);
    return (r.flags & flag_zero) == 0 ? 1 : 0;
}

uint16_t read_key()
{
    Registers r{};
    r.ax = 0x0000;
    bios_keyboard(r);
    return r.ax;
}

char scan_code_letter(uint8_t scan_code)
{
    static constexpr uint8_t letter_scan_codes[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    for (int i = 0; i < 26; ++i)
        if (letter_scan_codes[i] == scan_code) return char('a' + i);
    // The character after 'z', so a hot-key string of letters finds no match for it.
    return '{';
}

int find_hot_key(const char* hot_keys, char c)
{
    if (c == 0) return -1;
    for (int i = 0; hot_keys[i]; ++i)
        if (hot_keys[i] == c) return i;
    return -1;
}

namespace {

Registers mouse(uint16_t function, uint16_t cx = 0, uint16_t dx = 0)
{
    Registers r{};
    r.ax = function;
    r.cx = cx;
    r.dx = dx;
    mouse_call(r);
    return r;
}

}

int16_t mouse_reset() { return mouse(0).ax == 0xFFFF ? 0 : -1; }

void mouse_show()
{
    if (session.mouse_absent == 0) mouse(1);
}

void mouse_hide()
{
    if (session.mouse_absent == 0) mouse(2);
}

bool mouse_left_down() { return (mouse(3).bx & 1) != 0; }
bool mouse_right_down() { return (mouse(3).bx & 2) != 0; }

void mouse_position(int& x, int& y)
{
    Registers r = mouse(3);
    x = r.cx;
    // Doubling turns the driver's 8 units a text row into the 16 that hit_test expects.
    y = r.dx * 2;
}

void mouse_move_to(int x, int y) { mouse(4, uint16_t(x), uint16_t(y)); }

void mouse_wait_release(int button)
{
    uint16_t mask = button == 1 ? 1 : 2;
    // Asks the driver again on every turn and has no time limit.
    while (mouse(3).bx & mask) {
    }
}

void beep(unsigned hz) { speaker_beep(hz, 100); }
