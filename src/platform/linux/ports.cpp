// The ATA channels and the CMOS of the Linux machine. Disks 80h to 83h sit
// at the four ATA positions and answer IDENTIFY DEVICE with what the real
// disk said (all zero when it said nothing); CMOS register 12h marks 80h
// and 81h, so the program's matching gives each of them its own block.
#include "platform/ports.h"

#include <cerrno>
#include <ctime>

#include "platform/linux/identify.h"

namespace {

constexpr uint8_t status_ready = 0x50;      // DRDY, DSC
constexpr uint8_t status_data = 0x58;       // DRDY, DSC, DRQ
constexpr uint8_t status_aborted = 0x51;    // DRDY, DSC, ERR
constexpr uint8_t status_no_device = 0xFF;  // the bus floats

struct Channel {
    int selected = 0;           // 0 master, 1 slave
    int words_left = 0;         // of the IDENTIFY block being read
    uint8_t status = status_ready;
    uint8_t error = 0;
};
Channel channels[2];
uint8_t cmos_index = 0;

int channel_of(uint16_t port)
{
    if (port >= 0x1F0 && port <= 0x1F7) return 0;
    if (port >= 0x170 && port <= 0x177) return 1;
    return -1;
}

int disk_at(int channel) { return channel * 2 + channels[channel].selected; }
bool present(int disk) { return disk < disk_identity_count && disk < 4; }

uint8_t cmos_read(uint8_t index)
{
    if (index != 0x12) return 0;
    // Type Fh: "see the extended type registers", as for any modern disk.
    return uint8_t((present(0) ? 0xF0 : 0) | (present(1) ? 0x0F : 0));
}

}

void port_out8(uint16_t port, uint8_t value)
{
    if (port == 0x70) {
        cmos_index = value & 0x7F;      // bit 7 masks NMI
        return;
    }
    int c = channel_of(port);
    if (c < 0) return;
    Channel& ch = channels[c];
    switch (port & 7) {
    case 6:
        ch = Channel{(value & 0x10) ? 1 : 0, 0, status_ready, 0};
        break;
    case 7:
        if (!present(disk_at(c))) break;
        if (value == 0xEC) {
            ch.words_left = 256;
            ch.status = status_data;
            ch.error = 0;
        } else {
            // The channels know no other command, and carry out none.
            ch.words_left = 0;
            ch.status = status_aborted;
            ch.error = 0x04;
        }
        break;
    }
}

uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_read(cmos_index);
    int c = channel_of(port);
    if (c < 0) return 0xFF;
    if (!present(disk_at(c))) return status_no_device;
    switch (port & 7) {
    case 1:
        return channels[c].error;
    case 7:
        return channels[c].status;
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
    if (!present(disk) || ch.words_left == 0) return 0xFFFF;
    uint16_t w = disk_identity[disk].identify[256 - ch.words_left];
    if (--ch.words_left == 0) ch.status = status_ready;
    return w;
}

void delay_ms(unsigned ms)
{
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) < 0 && errno == EINTR) {
    }
}
