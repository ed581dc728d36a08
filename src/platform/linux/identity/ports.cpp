// The ATA channels and the CMOS of the Linux machine. Disks 80h to 83h sit
// at the four ATA positions and answer IDENTIFY DEVICE with what the real
// disk said (all zero when it said nothing), and READ NATIVE MAX ADDRESS
// (EXT) and DEVICE CONFIGURATION IDENTIFY with what it answered them at
// start-up; CMOS register 12h marks 80h and 81h, so the program's matching
// gives each of them its own block.
#include "platform/ports.h"

#include <cerrno>
#include <ctime>

#include "platform/linux/identity/identify.h"

namespace {

constexpr uint8_t status_ready = 0x50;      // DRDY, DSC
constexpr uint8_t status_data = 0x58;       // DRDY, DSC, DRQ
constexpr uint8_t status_aborted = 0x51;    // DRDY, DSC, ERR
constexpr uint8_t status_no_device = 0xFF;  // the bus floats

struct Channel {
    int selected = 0;           // 0 master, 1 slave
    int words_left = 0;         // of the block being read
    uint8_t status = status_ready;
    uint8_t error = 0;
    const uint16_t* data = nullptr;     // IDENTIFY's or the overlay's words
    uint8_t features = 0;
    uint8_t device = 0;         // as read back
    uint8_t lba[6] = {};        // LBA registers, low byte first; 3-5 read with HOB
    bool hob = false;
};
Channel channels[2];
uint8_t cmos_index = 0;

int channel_of(uint16_t port)
{
    if (port >= 0x1F0 && port <= 0x1F7) return 0;
    if (port >= 0x170 && port <= 0x177) return 1;
    return -1;
}

// The device control register of each channel.
int control_of(uint16_t port) { return port == 0x3F6 ? 0 : port == 0x376 ? 1 : -1; }

int disk_at(int channel) { return channel * 2 + channels[channel].selected; }
bool present(int disk) { return disk < disk_identity_count && disk < 4; }

uint8_t cmos_read(uint8_t index)
{
    if (index != 0x12) return 0;
    // Type Fh: "see the extended type registers", as for any modern disk.
    return uint8_t((present(0) ? 0xF0 : 0) | (present(1) ? 0x0F : 0));
}

void abort_command(Channel& ch)
{
    ch.words_left = 0;
    ch.status = status_aborted;
    ch.error = 0x04;
}

// The native maximum as the disk answered it; refused when it did not.
void native_max_answer(Channel& ch, const AtaRegisters& r, bool ext)
{
    if (!r.answered || (r.status & 0x01)) {
        abort_command(ch);
        return;
    }
    for (int i = 0; i < 6; ++i) ch.lba[i] = ext || i < 3 ? r.lba[i] : 0;
    if (!ext) ch.device = uint8_t((ch.device & 0xF0) | (r.device & 0x0F));
    ch.words_left = 0;
    ch.status = status_ready;
    ch.error = 0;
}

void run_command(Channel& ch, const DiskIdentity& disk, uint8_t command)
{
    const DiskCapacity& capacity = disk.capacity;
    if (command == 0xEC) {
        ch.data = disk.identify;
    } else if (command == 0xF8) {
        native_max_answer(ch, capacity.native, false);
        return;
    } else if (command == 0x27) {
        native_max_answer(ch, capacity.native_ext, true);
        return;
    } else if (command == 0xB1 && ch.features == 0xC2 && capacity.overlay) {
        ch.data = capacity.overlay_words;
    } else {
        // The channels know no other command, and carry out none.
        abort_command(ch);
        return;
    }
    ch.words_left = 256;
    ch.status = status_data;
    ch.error = 0;
}

}

void port_out8(uint16_t port, uint8_t value)
{
    if (port == 0x70) {
        cmos_index = value & 0x7F;      // bit 7 masks NMI
        return;
    }
    if (int c = control_of(port); c >= 0) {
        channels[c].hob = (value & 0x80) != 0;
        return;
    }
    int c = channel_of(port);
    if (c < 0) return;
    Channel& ch = channels[c];
    switch (port & 7) {
    case 1:
        ch.features = value;
        break;
    case 6:
        ch = Channel{};
        ch.selected = (value & 0x10) ? 1 : 0;
        ch.device = value;
        break;
    case 7:
        if (!present(disk_at(c))) break;
        run_command(ch, disk_identity[disk_at(c)], value);
        break;
    }
}

uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_read(cmos_index);
    int c = channel_of(port);
    if (c < 0) return 0xFF;
    if (!present(disk_at(c))) return status_no_device;
    const Channel& ch = channels[c];
    switch (port & 7) {
    case 1:
        return ch.error;
    case 3:
    case 4:
    case 5:
        return ch.lba[(ch.hob ? 3 : 0) + (port & 7) - 3];
    case 6:
        return ch.device;
    case 7:
        return ch.status;
    default:
        return 0;
    }
}

uint16_t port_in16(uint16_t port)
{
    int c = channel_of(port);
    if (c < 0 || (port & 7) != 0) return 0xFFFF;
    Channel& ch = channels[c];
    int disk = disk_at(c);
    if (!present(disk) || ch.words_left == 0 || !ch.data) return 0xFFFF;
    uint16_t w = ch.data[256 - ch.words_left];
    if (--ch.words_left == 0) ch.status = status_ready;
    return w;
}

void delay_ms(unsigned ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) < 0 && errno == EINTR) {
    }
}
