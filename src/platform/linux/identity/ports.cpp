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
#include "platform/ata_task_file.h"
#include "platform/capacity_layout.h"
#include "platform/identify_layout.h"

namespace {

constexpr uint8_t status_ready = 0x50;      // DRDY, DSC
constexpr uint8_t status_data = 0x58;       // DRDY, DSC, DRQ
constexpr uint8_t status_aborted = 0x51;    // DRDY, DSC, ERR
constexpr uint8_t status_no_device = 0xFF;  // the bus floats

struct Channel {
    AtaTaskFile regs;
    int words_left = 0;         // of the block being read
    uint8_t status = status_ready;
    uint8_t error = 0;
    const uint16_t* data = nullptr;     // IDENTIFY's or the overlay's words
};
Channel channels[2];
uint8_t cmos_index = 0;

int disk_at(int channel) { return channel * 2 + ata_selected(channels[channel].regs); }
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
    uint64_t lba = ext ? 0 : uint64_t(r.device & 0x0F) << 24;
    for (int i = 0; i < (ext ? 6 : 3); ++i) lba |= uint64_t(r.lba[i]) << (8 * i);
    ata_put_native_max(ch.regs, lba, ext);
    ch.words_left = 0;
    ch.status = status_ready;
    ch.error = 0;
}

void run_command(Channel& ch, const DiskIdentity& disk, uint8_t command)
{
    const DiskCapacity& capacity = disk.capacity;
    if (command == ata_identify_device) {
        ch.data = disk.identify;
    } else if (command == ata_read_native_max) {
        native_max_answer(ch, capacity.native, false);
        return;
    } else if (command == ata_read_native_max_ext) {
        native_max_answer(ch, capacity.native_ext, true);
        return;
    } else if (command == ata_configuration && ch.regs.features == ata_configuration_identify && capacity.overlay) {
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
    const auto [c, reg] = ata_port_address(port);
    if (c < 0) return;
    Channel& ch = channels[c];
    switch (reg) {
    case ata_control_register:
        ch.regs.hob = (value & 0x80) != 0;
        break;
    case ata_features_register:
        ch.regs.features = value;
        break;
    case ata_device_register:
        ch = Channel{};
        ch.regs.device = value;
        break;
    case ata_command_register:
        if (!present(disk_at(c))) break;
        run_command(ch, disk_identity[disk_at(c)], value);
        break;
    }
}

uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_read(cmos_index);
    const auto [c, reg] = ata_port_address(port);
    if (c < 0 || reg == ata_control_register) return 0xFF;
    if (!present(disk_at(c))) return status_no_device;
    const Channel& ch = channels[c];
    switch (reg) {
    case ata_features_register:
        return ch.error;
    case 3:
    case 4:
    case 5:
        return ata_lba_read(ch.regs, reg);
    case ata_device_register:
        return ch.regs.device;
    case ata_command_register:
        return ch.status;
    default:
        return 0;
    }
}

uint16_t port_in16(uint16_t port)
{
    const auto [c, reg] = ata_port_address(port);
    if (c < 0 || reg != 0) return 0xFFFF;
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
