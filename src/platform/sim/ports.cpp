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
    bool command = false;       // IDENTIFY issued and data not all read
    int word = 0;
};
Channel channels[2];
uint8_t cmos_index = 0;

int channel_of(uint16_t port)
{
    if (port >= 0x1F0 && port <= 0x1F7) return 0;
    if (port >= 0x170 && port <= 0x177) return 1;
    return -1;
}

SimMachine::AtaPosition& position(int channel) { return sim.ata[size_t(channel * 2 + channels[channel].selected)]; }

// Pending ASPI requests complete as time passes.
uint8_t* pending_request = nullptr;
int pending_left = 0;

}

void port_out8(uint16_t port, uint8_t value)
{
    sim.port_writes.emplace_back(port, value);
    if (port == 0x70) {
        cmos_index = value;
        return;
    }
    int c = channel_of(port);
    if (c < 0) return;
    int reg = port & 7;
    if (reg == 6) {
        channels[c] = Channel{(value & 0x10) ? 1 : 0, false, 0};
    } else if (reg == 7 && value == 0xEC && position(c).answer == SimMachine::AtaPosition::ready) {
        channels[c].command = true;
        channels[c].word = 0;
    }
}

uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_index == 0x12 ? sim.cmos_drive_types : 0;
    int c = channel_of(port);
    if (c < 0 || (port & 7) != 7) return 0xFF;
    switch (position(c).answer) {
    case SimMachine::AtaPosition::silent:
        return 0xFF;
    case SimMachine::AtaPosition::no_data:
        return 0x50;
    case SimMachine::AtaPosition::ready:
        return channels[c].command ? 0x58 : 0x50;
    }
    return 0xFF;
}

uint16_t port_in16(uint16_t port)
{
    int c = channel_of(port);
    if (c < 0 || (port & 7) != 0 || !channels[c].command) return 0xFFFF;
    uint16_t w = position(c).block[size_t(channels[c].word)];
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
