// ATA task files, CMOS and the ASPI manager of the simulated PC.
#include <cstring>

#include "platform/aspi_block.h"
#include "platform/dos.h"
#include "platform/le.h"
#include "platform/ports.h"
#include "platform/sim/sim.h"

namespace {

struct Channel {
    int selected = 0;           // 0 master, 1 slave
    bool command = false;       // a data-in command issued and data not all read
    int word = 0;
    bool overlay = false;       // the data is the overlay block, not IDENTIFY's
    bool aborted = false;       // the last command was refused: status 51h, error 04h
    uint8_t features = 0;
    uint8_t lba[6] = {};        // LBA registers, low byte first; 3-5 read with HOB
    uint8_t device = 0;         // device register as read back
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

SimMachine::AtaPosition& position(int channel) { return sim.ata[size_t(channel * 2 + channels[channel].selected)]; }

// Pending ASPI requests complete as time passes.
uint8_t* pending_request = nullptr;
int pending_left = 0;

// A command to a ready position: IDENTIFY, the native maximum and the
// overlay's IDENTIFY are answered; any other is refused and carried out nowhere.
void run_command(int c, uint8_t command)
{
    Channel& ch = channels[c];
    const SimMachine::AtaPosition& at = position(c);
    ch.command = false;
    ch.aborted = false;
    ch.overlay = false;
    ch.word = 0;
    if (command == 0xEC) {
        ch.command = true;
    } else if ((command == 0xF8 || command == 0x27) && at.native_answers) {
        uint64_t lba = command == 0xF8 && at.native_max > 0x0FFFFFFF ? 0x0FFFFFFF : at.native_max;
        for (int i = 0; i < 6; ++i) ch.lba[i] = uint8_t(lba >> (8 * i));
        if (command == 0xF8) {
            ch.lba[3] = ch.lba[4] = ch.lba[5] = 0;
            ch.device = uint8_t((ch.device & 0xF0) | ((lba >> 24) & 0x0F));
        }
    } else if (command == 0xB1 && ch.features == 0xC2 && at.overlay_answers) {
        ch.command = true;
        ch.overlay = true;
    } else {
        ch.aborted = true;
    }
}

}

void port_out8(uint16_t port, uint8_t value)
{
    sim.port_writes.emplace_back(port, value);
    if (port == 0x70) {
        cmos_index = value;
        return;
    }
    if (int c = control_of(port); c >= 0) {
        channels[c].hob = (value & 0x80) != 0;
        return;
    }
    int c = channel_of(port);
    if (c < 0) return;
    int reg = port & 7;
    if (reg == 1) {
        channels[c].features = value;
    } else if (reg == 6) {
        channels[c] = Channel{};
        channels[c].selected = (value & 0x10) ? 1 : 0;
        channels[c].device = value;
    } else if (reg == 7 && position(c).answer == SimMachine::AtaPosition::ready) {
        run_command(c, value);
    }
}

uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_index == 0x12 ? sim.cmos_drive_types : 0;
    int c = channel_of(port);
    if (c < 0) return 0xFF;
    const Channel& ch = channels[c];
    int reg = port & 7;
    bool ready = position(c).answer == SimMachine::AtaPosition::ready;
    if (ready && reg == 1) return ch.aborted ? 0x04 : 0;
    if (ready && reg >= 3 && reg <= 5) return ch.lba[(ch.hob ? 3 : 0) + reg - 3];
    if (ready && reg == 6) return ch.device;
    if (reg != 7) return 0xFF;
    switch (position(c).answer) {
    case SimMachine::AtaPosition::silent:
        return 0xFF;
    case SimMachine::AtaPosition::no_data:
        return 0x50;
    case SimMachine::AtaPosition::ready:
        return ch.command ? 0x58 : ch.aborted ? 0x51 : 0x50;
    }
    return 0xFF;
}

uint16_t port_in16(uint16_t port)
{
    int c = channel_of(port);
    if (c < 0 || (port & 7) != 0 || !channels[c].command) return 0xFFFF;
    const auto& data = channels[c].overlay ? position(c).overlay : position(c).block;
    uint16_t w = data[size_t(channels[c].word)];
    if (++channels[c].word == 256) channels[c].command = false;
    return w;
}

void delay_ms(unsigned ms)
{
    sim.delayed_ms += ms;
    if (pending_request && pending_left > 0 && --pending_left == 0) {
        pending_request[rq_status] = srb_done;
        pending_request = nullptr;
    }
}

void aspi_far_call(FarPtr, FarPtr request)
{
    // The simulated manager reads no further than a six-byte CDB.
    auto* q = static_cast<uint8_t*>(far_resolve(request, rq_cdb + 6));
    if (!q || !sim.aspi_present) return;
    uint8_t adapter = q[rq_adapter];
    const SimMachine::AspiTarget* target = nullptr;
    if (adapter < sim.aspi_adapters.size()) {
        auto& targets = sim.aspi_adapters[adapter];
        auto it = targets.find(q[rq_target]);
        if (it != targets.end()) target = &it->second;
    }
    switch (q[rq_command]) {
    case aspi_adapter_inquiry:
        q[rq_adapter_count] = uint8_t(sim.aspi_adapters.size());
        q[rq_status] = srb_done;
        break;
    case aspi_device_type:
        if (target) {
            q[rq_device_type] = target->device_type;
            q[rq_status] = srb_done;
        } else {
            q[rq_status] = srb_no_device;
        }
        break;
    case aspi_disk_info:
        if (target) {
            q[rq_drive_flags] = target->drive_flags;
            q[rq_int13_drive] = target->int13_drive;
            q[rq_status] = srb_done;
        } else {
            q[rq_status] = srb_no_device;
        }
        break;
    case aspi_execute_io:
        if (target) {
            uint32_t length = get32(q + rq_data_length);
            auto* data = static_cast<uint8_t*>(far_resolve(far_unpack(get32(q + rq_data_buffer)), length));
            if (data) std::memcpy(data, target->inquiry.data(), length < 48 ? length : 48);
        }
        if (sim.aspi_pending_polls != 0) {
            q[rq_status] = srb_pending;
            pending_request = q;
            pending_left = sim.aspi_pending_polls;   // negative: never completes
        } else {
            q[rq_status] = srb_done;
        }
        break;
    default:
        q[rq_status] = srb_invalid;
        break;
    }
}

void sim_reset_ports()
{
    channels[0] = Channel{};
    channels[1] = Channel{};
    cmos_index = 0;
    pending_request = nullptr;
    pending_left = 0;
}
