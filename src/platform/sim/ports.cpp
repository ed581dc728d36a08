// ATA task files, CMOS and the ASPI manager of the simulated PC.
#include <algorithm>
#include <cstring>

#include "platform/aspi_block.h"
#include "platform/ata_task_file.h"
#include "platform/capacity_layout.h"
#include "platform/dos.h"
#include "platform/identify_layout.h"
#include "platform/le.h"
#include "platform/ports.h"
#include "platform/sim/sim.h"

namespace {

// State of one ATA channel, shared by its two positions: the device register in regs says which of
// them answers.
struct Channel {
    AtaTaskFile regs;
    bool command = false;       // a data-in command issued and data not all read
    int word = 0;
    bool overlay = false;       // the data is the overlay block, not IDENTIFY's
    bool aborted = false;       // the last command was refused: status 51h, error 04h
};
Channel channels[2];
uint8_t cmos_index = 0;

// Channel 1 with its second device selected gives 1 * 2 + 1 = 3, the last of the four positions.
SimMachine::AtaPosition& position(int channel) { return sim.ata[size_t(channel * 2 + ata_selected(channels[channel].regs))]; }

// Pending ASPI requests complete as time passes.
uint8_t* pending_request = nullptr;
// Counted down by delay_ms, one for each call; a negative count is left alone and the request
// never completes.
int pending_left = 0;

// A command to a ready position: IDENTIFY, the native maximum and the
// overlay's IDENTIFY are answered; any other is refused and carried out nowhere.
void run_command(int c, uint8_t command)
{
    Channel& ch = channels[c];
    const SimMachine::AtaPosition& at = position(c);
    // Cleared first, so a new command drops data left unread and the refusal of the one before.
    ch.command = false;
    ch.aborted = false;
    ch.overlay = false;
    ch.word = 0;
    const bool ext = command == ata_read_native_max_ext;
    if (command == ata_identify_device) {
        ch.command = true;
    } else if ((command == ata_read_native_max || ext) && at.native_answers) {
        // The 28-bit command cannot express a larger address, so its answer is capped at
        // lba28_max; the EXT one gives native_max whole.
        ata_put_native_max(ch.regs, ext ? at.native_max : std::min(at.native_max, lba28_max), ext);
    } else if (command == ata_configuration && ch.regs.features == ata_configuration_identify && at.overlay_answers) {
        ch.command = true;
        ch.overlay = true;
    } else {
        ch.aborted = true;
    }
}

}

void port_out8(uint16_t port, uint8_t value)
{
    // Logged before decoding, so tests also see writes to ports that nothing here handles.
    sim.port_writes.emplace_back(port, value);
    if (port == 0x70) {
        cmos_index = value;
        return;
    }
    const auto [c, reg] = ata_port_address(port);
    if (c < 0) return;
    if (reg == ata_control_register) {
        channels[c].regs.hob = (value & 0x80) != 0;
    } else if (reg == ata_features_register) {
        channels[c].regs.features = value;
    } else if (reg == ata_device_register) {
        // Selecting a device resets the whole channel, features and pending data included. A
        // caller must therefore select first, then set features, then write the command.
        channels[c] = Channel{};
        channels[c].regs.device = value;
    } else if (reg == ata_command_register && position(c).answer == SimMachine::AtaPosition::ready) {
        run_command(c, value);
    }
}

// Ports that nobody drives read FFh, as on an empty bus. A ready position's status is 58h while
// data waits, 51h after a refusal and 50h otherwise; the error register shows 04h only after a
// refusal.
uint8_t port_in8(uint16_t port)
{
    if (port == 0x71) return cmos_index == 0x12 ? sim.cmos_drive_types : 0;
    const auto [c, reg] = ata_port_address(port);
    if (c < 0 || reg == ata_control_register) return 0xFF;
    const Channel& ch = channels[c];
    bool ready = position(c).answer == SimMachine::AtaPosition::ready;
    if (ready && reg == ata_features_register) return ch.aborted ? 0x04 : 0;
    if (ready && reg >= 3 && reg <= 5) return ata_lba_read(ch.regs, reg);
    if (ready && reg == ata_device_register) return ch.regs.device;
    if (reg != ata_command_register) return 0xFF;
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
    const auto [c, reg] = ata_port_address(port);
    if (c < 0 || reg != 0 || !channels[c].command) return 0xFFFF;
    const auto& data = channels[c].overlay ? position(c).overlay : position(c).block;
    uint16_t w = data[size_t(channels[c].word)];
    // After the 256th word the data phase ends: status falls back to 50h and further reads give
    // FFFFh.
    if (++channels[c].word == 256) channels[c].command = false;
    return w;
}

// One call is one poll, whatever its length: with two polls pending, the second call marks the
// request done. Without such calls a pending request stays pending.
void delay_ms(unsigned ms)
{
    sim.delayed_ms += ms;
    if (pending_request && pending_left > 0 && --pending_left == 0) {
        pending_request[rq_status] = srb_done;
        pending_request = nullptr;
    }
}

// Carries out the request in the caller's own block and answers through its status byte. If the
// block does not resolve or no manager is present, nothing in it is changed, so a caller must not
// count on a status appearing.
void aspi_far_call(FarPtr, FarPtr request)
{
    // The simulated manager reads no further than a six-byte CDB.
    auto* q = static_cast<uint8_t*>(far_resolve(request, rq_cdb + 6));
    if (!q || !sim.aspi_present) return;
    uint8_t adapter = q[rq_adapter];
    const SimMachine::AspiTarget* target = nullptr;
    // An adapter or target that is not set up leaves target null, which the device type and disk
    // info commands answer with srb_no_device.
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
            // The CDB is not looked at: any I/O gets the target's inquiry bytes, at most 48 of
            // them. They are copied now, even if the status stays pending.
            if (data) std::memcpy(data, target->inquiry.data(), length < 48 ? length : 48);
        }
        if (sim.aspi_pending_polls != 0) {
            q[rq_status] = srb_pending;
            // Points into the caller's block, which must stay alive until the request completes.
            // Only one is tracked, so a later pending request takes its place.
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
    // Forgotten so that a later delay_ms cannot write into a block left from an earlier test.
    pending_request = nullptr;
    pending_left = 0;
}
