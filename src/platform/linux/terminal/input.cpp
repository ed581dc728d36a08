// Keyboard, mouse and speaker of the Linux machine, and the pushes of the
// page to the terminal between them. What the input reader took from
// standard input is decoded here into BIOS key codes and driver mouse state.
#include <csignal>
#include <cstdlib>
#include <deque>
#include <poll.h>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/process/exit_status.h"
#include "platform/linux/terminal/input_reader.h"
#include "platform/linux/terminal/key_decoder.h"
#include "platform/linux/machine.h"
#include "platform/linux/process/pass_notice.h"
#include "platform/linux/terminal/terminal.h"
#include "platform/linux/terminal/terminal_signals.h"
#include "platform/linux/terminal/terminal_size.h"
#include "platform/linux/terminal/timed_input.h"
#include "platform/machine.h"

namespace {

// The screen reaches the terminal at most this often while disks are busy.
constexpr int64_t push_interval_ms = 50;
// The longest wait of an idle key_available.
constexpr int idle_wait_ms = 20;
// The BIOS buffer is small; typing far ahead of the program is dropped.
constexpr size_t key_queue_limit = 64;
// Chunks taken in one look, so that a flood cannot hold up a pass.
constexpr int chunks_a_pump = 16;
// Position queries in a row with nothing else between them: a loop that
// waits for a button, which then waits in poll instead of spinning.
constexpr int mouse_spin_polls = 64;
constexpr int mouse_wait_ms = 10;

TimedInput pending;
std::deque<uint16_t> keys;
MouseState mouse{};
int mouse_shown = 0;
// Disk requests as the last keyboard and the last mouse poll saw them; kept
// apart so that a stop check polling the mouse first does not make the
// keyboard think nothing happened.
uint64_t seen_requests = 0;
uint64_t mouse_seen_requests = 0;
// Keyboard polls in a row that found no disk request before them. A pass
// polls at most twice between two requests (after a group written sector by
// sector, once for its last sector and once for the group), so only the
// third quiet poll in a row is a program waiting for the operator.
int quiet_polls = 0;
constexpr int quiet_polls_before_wait = 2;
int64_t last_push_ms = -push_interval_ms;
int mouse_polls = 0;

int64_t now_ms() { return input_clock_ms(); }

// While the size notice stands nothing the operator typed may answer the
// page he cannot see, not even what was typed before it came up.
void push_screen()
{
    terminal_push();
    last_push_ms = now_ms();
    if (terminal_blind()) {
        keys.clear();
        mouse.buttons = 0;
        mouse.latched = 0;
    }
}

// A signal that asks the program to end ends it here, between two BIOS
// calls, so the disks are flushed and closed and the terminal is given
// back; a pass it cuts short is named once the terminal shows the shell.
[[noreturn]] void end_program(int sig)
{
    terminal_restore();
    pass_notice_tell();
    machine_close();
    std::exit(exit_signal_base + sig);
}

// Waits up to `timeout_ms` (-1: no limit) for input or a signal, then takes
// in what came. An unfinished sequence shortens the wait to its timeout.
void pump(int timeout_ms)
{
    int64_t left = timed_input_wait_ms(pending, now_ms());
    if (left >= 0 && (timeout_ms < 0 || left < timeout_ms)) timeout_ms = int(left);
    pollfd fds[2] = {{input_reader_fd(), POLLIN, 0}, {terminal_signal_fd(), POLLIN, 0}};
    int n = poll(fds, 2, timeout_ms);
    if (n > 0 && (fds[0].revents & POLLIN)) {
        InputChunk chunk;
        for (int i = 0; i < chunks_a_pump && input_reader_take(chunk); ++i) {
            if (chunk.closed) end_program(SIGHUP);     // the terminal went away
            timed_input_add(pending, chunk.bytes, chunk.length, chunk.arrived_ms, chunk.blind);
        }
    }
    if (int sig = terminal_take_signals()) end_program(sig);
    if (!pending.bytes.empty()) timed_input_decode(pending, now_ms(), keys, key_queue_limit, mouse);
}

// A stop check between two transfers, by the mouse or by the keyboard.
// The terminal is looked at once a millisecond at most: a key is still seen
// within about a millisecond, and a pass does not spend a third of its time
// in poll between 6 us transfers. The screen goes out on time alone, so
// that a slow disk, whose stop checks come a whole request apart, still
// shows every interval's progress.
void busy_poll()
{
    static int64_t last_busy_poll_ms = 0;
    int64_t t = now_ms();
    if (t != last_busy_poll_ms) {
        last_busy_poll_ms = t;
        pump(0);
    }
    if (t - last_push_ms >= push_interval_ms) push_screen();
}

uint16_t wait_key()
{
    if (!terminal_active()) return 0x011B;   // nobody to press one
    push_screen();
    machine_before_wait();
    while (keys.empty()) {
        pump(-1);
        push_screen();          // a resize or a resume redraws while waiting
    }
    uint16_t k = keys.front();
    keys.pop_front();
    return k;
}

bool key_waiting()
{
    if (!terminal_active()) return false;
    mouse_polls = 0;
    if (!keys.empty()) return true;
    if (linux_disk_requests != seen_requests) {
        seen_requests = linux_disk_requests;
        quiet_polls = 0;
    } else if (quiet_polls < quiet_polls_before_wait) {
        ++quiet_polls;
    }
    if (quiet_polls < quiet_polls_before_wait) {
        // A stop check between two transfers: no wait at all.
        busy_poll();
    } else {
        push_screen();
        machine_before_wait();
        pump(idle_wait_ms);
    }
    return !keys.empty();
}

}

void bios_keyboard(Registers& r)
{
    switch (hi(r.ax)) {
    case 0x00:
        r.ax = wait_key();
        break;
    case 0x01:
        if (key_waiting()) {
            r.ax = keys.front();
            r.flags = uint16_t(r.flags & ~flag_zero);
        } else {
            r.flags = uint16_t(r.flags | flag_zero);
        }
        break;
    default:
        break;
    }
}

void mouse_call(Registers& r)
{
    switch (r.ax) {
    case 0:
        if (terminal_has_mouse()) {
            r.ax = 0xFFFF;
            r.bx = 2;
            mouse_shown = -1;
        } else {
            r.ax = 0;
        }
        break;
    case 1:
        if (mouse_shown < 0) ++mouse_shown;
        break;
    case 2:
        --mouse_shown;
        break;
    case 3:
        if (terminal_active()) {
            bool idle = linux_disk_requests == mouse_seen_requests;
            mouse_seen_requests = linux_disk_requests;
            if (!idle) mouse_polls = 0;
            if (idle && ++mouse_polls > mouse_spin_polls) {
                push_screen();
                machine_before_wait();
                pump(mouse_wait_ms);
            } else if (idle) {
                pump(0);
            } else {
                busy_poll();
            }
        }
        r.bx = uint16_t(mouse_buttons_shown(mouse, now_ms()));
        r.cx = uint16_t(mouse.x);
        r.dx = uint16_t(mouse.y);
        break;
    case 4:
        mouse.x = r.cx;
        mouse.y = r.dx;
        break;
    default:
        break;
    }
}

void speaker_beep(unsigned, unsigned) { terminal_bell(); }
