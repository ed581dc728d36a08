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
#include "platform/exit_status.h"
#include "platform/linux/terminal/input_reader.h"
#include "platform/linux/terminal/key_decoder.h"
#include "platform/linux/machine/machine_wait.h"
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
// The disks are idle once the polls have seen no new request for this
// long: the program is waiting for the operator, and a poll may wait too.
constexpr int64_t idle_after_ms = 5;
// The longest wait of a mouse poll in a loop that looks at the mouse alone.
constexpr int mouse_wait_ms = 10;

TimedInput pending;
std::deque<uint16_t> keys;
MouseState mouse{};
int mouse_shown = 0;
// Disk requests as the last poll saw them, and when a poll last found them
// moved, counted from that poll's end so that a slow push is not idleness.
uint64_t seen_requests = 0;
int64_t last_request_ms = 0;
// Since when the mouse has been polled with no keyboard poll between, or -1.
int64_t mouse_alone_since_ms = -1;
int64_t last_push_ms = -push_interval_ms;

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

// True when a disk request went out since the last poll.
bool disks_moved()
{
    if (linux_disk_requests == seen_requests) return false;
    seen_requests = linux_disk_requests;
    return true;
}

bool disks_idle(int64_t t) { return t - last_request_ms >= idle_after_ms; }

// A poll between two disk requests: the terminal is looked at without a
// wait, and the quiet time starts once it is done.
void poll_while_busy()
{
    busy_poll();
    last_request_ms = now_ms();
}

bool key_waiting()
{
    if (!terminal_active()) return false;
    mouse_alone_since_ms = -1;
    if (!keys.empty()) return true;
    if (disks_moved()) {
        poll_while_busy();
    } else if (!disks_idle(now_ms())) {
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
            int64_t t = now_ms();
            if (disks_moved()) {
                mouse_alone_since_ms = -1;
                poll_while_busy();
            } else if (!disks_idle(t)) {
                busy_poll();
            } else {
                // One look at the mouse tests it several times at once; a
                // loop that waits for a button goes on looking, and then
                // waits in poll instead of spinning.
                if (mouse_alone_since_ms < 0) mouse_alone_since_ms = t;
                if (t - mouse_alone_since_ms >= idle_after_ms) {
                    push_screen();
                    machine_before_wait();
                    pump(mouse_wait_ms);
                } else {
                    pump(0);
                }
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
