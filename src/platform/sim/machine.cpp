/*
 * Holds the one simulated machine and the calls by which tests set it up and look at it. Keys,
 * pauses and clock steps share one queue, so they take effect in the order given, as the keyboard
 * code reaches them. The screen is read back from the shared text page. Start a test with
 * sim_reset, since state outlives it otherwise.
 */
#include "platform/machine.h"

#include "platform/cp437.h"
#include "platform/memory.h"
#include "platform/sim/sim.h"
#include "platform/text_page.h"

SimMachine sim;

void sim_reset()
{
    // Replaces the machine's own state; the calls after it clear what is kept outside sim, such as
    // open handles and a pending ASPI request.
    sim = SimMachine{};
    sim_reset_input();
    sim_reset_dos();
    sim_reset_ports();
    far_reset();
    text_page_reset();
}

// The reference points into a vector, so adding another disk may invalidate it: finish setting up
// one disk before adding the next.
SimDisk& sim_add_disk(uint64_t sectors, uint16_t bytes_per_sector)
{
    SimDisk d;
    d.sectors = sectors;
    d.bytes_per_sector = bytes_per_sector;
    sim.disks.push_back(d);
    return sim.disks.back();
}

SimDisk& sim_add_disk_on_rescan(uint64_t sectors)
{
    SimDisk d;
    d.sectors = sectors;
    d.keep_data = false;
    sim.disks_on_rescan.push_back(d);
    return sim.disks_on_rescan.back();
}

void sim_key(uint16_t code) { sim.input.push_back({SimMachine::InputEvent::key, code}); }
void sim_keys(std::initializer_list<uint16_t> codes)
{
    for (uint16_t c : codes) sim_key(c);
}
void sim_idle(long polls) { sim.input.push_back({SimMachine::InputEvent::idle, polls}); }
void sim_clock_step(int64_t seconds) { sim.input.push_back({SimMachine::InputEvent::clock, seconds}); }
void sim_calendar_set(int64_t seconds) { sim.input.push_back({SimMachine::InputEvent::calendar_set, seconds}); }

void sim_time_passes(int64_t seconds)
{
    sim.clock += seconds;
    sim.monotonic += seconds;
}
void sim_mouse(int x, int y, int buttons, int polls) { sim.mouse.push_back({x, y, buttons, polls}); }

std::string sim_text(int column, int row, int length)
{
    std::string cp;
    const uint8_t* page = text_page();
    // A cell is two bytes, character then attribute, and positions count from 1: with 80 columns,
    // column 3 of row 2 is at byte (80 + 2) * 2 = 164. Text stops at the right edge and does not
    // run into the next row.
    for (int i = 0; i < length && column + i <= screen_columns; ++i)
        cp += char(page[((row - 1) * screen_columns + column - 1 + i) * 2]);
    return cp437_to_utf8(cp);
}

uint8_t sim_attr(int column, int row)
{
    return text_page()[((row - 1) * screen_columns + column - 1) * 2 + 1];
}

std::string sim_screen()
{
    std::string out;
    for (int row = 1; row <= screen_rows; ++row) out += sim_text(1, row, screen_columns) + "\n";
    return out;
}

namespace keys {

// Indexed by letter from a; the 27th byte is the string's terminator.
static const char scan_codes[27] = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";

uint16_t letter(char c)
{
    // Folds case for the scan code only: A gives 1E41h and a gives 1E61h. Digits count up from
    // scan code 02h, so 3 gives 0433h; a character without an entry here gets scan code 0.
    char l = char(c | 0x20);
    if (l >= 'a' && l <= 'z') return make_word(uint8_t(scan_codes[l - 'a']), uint8_t(c));
    if (c >= '1' && c <= '9') return make_word(uint8_t(0x02 + c - '1'), uint8_t(c));
    if (c == '0') return make_word(0x0B, '0');
    if (c == ' ') return make_word(0x39, ' ');
    return uint8_t(c);
}

// Takes letters only, since the index into scan_codes is not checked.
uint16_t alt(char c)
{
    char l = char(c | 0x20);
    return make_word(uint8_t(scan_codes[l - 'a']), 0);
}

}

int machine_open(int, char**) { return 0; }
int machine_open_viewing(int, char**, const char*) { return 0; }
int machine_argc() { return 1 + int(sim.args.size()); }
// The pointers belong to sim and last until its strings change. An index past the last argument
// gives nullptr.
const char* machine_argv(int i)
{
    if (i == 0) return sim.program_path.c_str();
    return i <= int(sim.args.size()) ? sim.args[size_t(i - 1)].c_str() : nullptr;
}
void machine_close() {}
