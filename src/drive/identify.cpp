#include "drive/identify.h"

#include <cstring>
#include <iterator>

#include "platform/aspi_block.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/le.h"
#include "platform/ports.h"

uint16_t ata_identify_table[4][ata_identify_words];
int16_t ata_position_map[4] = {-1, -1, -1, -1};
FarPtr aspi_entry{0, 0};
uint8_t aspi_inquiry[8][inquiry_slot_size];
uint8_t aspi_request[rq_block_bytes];

namespace {

constexpr uint8_t status_data_ready = 0x58;     // DRDY, DSC and DRQ; BSY and ERR clear
constexpr int ready_polls = 41;

struct AtaPositionPort {
    uint16_t base;
    uint8_t device_head;
};
constexpr AtaPositionPort positions[4] = {
    {0x1F0, 0xA0}, {0x1F0, 0xB0}, {0x170, 0xA0}, {0x170, 0xB0}};

const uint16_t no_identify[ata_identify_words] = {};

constexpr uint8_t inquiry_length = inquiry_slot_size;

// One INQUIRY never holds start-up for more than about a second: a
// manager that never completes it costs this many 1 ms polls.
constexpr int inquiry_wait_polls = 1000;

bool cmos_marks(uint8_t drive_types, int position)
{
    if (position == 0) return (drive_types & 0xF0) != 0;
    if (position == 1) return (drive_types & 0x0F) != 0;
    return false;
}

void identify_ata(uint8_t drive_types)
{
    int16_t next_index = 0;
    for (int p = 0; p < 4; ++p) {
        const AtaPositionPort& at = positions[p];
        port_out8(uint16_t(at.base + 6), at.device_head);
        ata_wait_ready(at.base);
        port_out8(uint16_t(at.base + 7), ata_identify_device);
        ata_wait_ready(at.base);
        bool answers = port_in8(uint16_t(at.base + 7)) == status_data_ready;
        bool accepted = p >= 2 || cmos_marks(drive_types, p);
        if (answers && accepted) {
            for (uint16_t& w : ata_identify_table[p]) w = port_in16(at.base);
            ata_position_map[p] = next_index++;
        } else if (!answers && cmos_marks(drive_types, p)) {
            // The BIOS set up a disk here that does not identify itself:
            // it still takes its place in the BIOS order.
            ata_position_map[p] = next_index++;
        } else {
            ata_position_map[p] = -1;
        }
    }
}

// Sends the INQUIRY for one target into slot d and waits for it. False when
// the manager never completed it: the block is then still the manager's.
bool inquire(uint8_t adapter, uint8_t target, int d)
{
    std::memset(aspi_request, 0, sizeof aspi_request);
    aspi_request[rq_command] = aspi_execute_io;
    aspi_request[rq_adapter] = adapter;
    aspi_request[rq_target] = target;
    aspi_request[rq_lun] = 0;
    put32(aspi_request + rq_data_length, inquiry_length);
    aspi_request[rq_sense_length] = 0;
    FarPtr table = far_address(aspi_inquiry, sizeof aspi_inquiry);
    FarPtr slot{uint16_t(table.offset + d * inquiry_length), table.segment};
    put32(aspi_request + rq_data_buffer, far_pack(slot));
    aspi_request[rq_cdb_length] = 6;
    const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, inquiry_length, 0x00};
    std::memcpy(aspi_request + rq_cdb, cdb, sizeof cdb);
    aspi_call(aspi_request);
    for (int polls = 0; aspi_request[rq_status] == srb_pending; ++polls) {
        if (polls == inquiry_wait_polls) {
            // Whatever reached the slot is not known to be the answer.
            std::memset(aspi_inquiry[d], 0, inquiry_length);
            return false;
        }
        delay_ms(1);
    }
    return true;
}

void identify_scsi()
{
    aspi_open();
    if (aspi_entry.offset == 0 && aspi_entry.segment == 0) return;
    std::memset(aspi_request, 0, sizeof aspi_request);
    aspi_request[rq_command] = aspi_adapter_inquiry;
    aspi_request[rq_adapter] = 0;
    aspi_call(aspi_request);
    uint8_t count = aspi_request[rq_adapter_count];
    aspi_request[rq_lun] = 0;     // the inquiry left the adapter's own id there
    for (unsigned a = 0; a < count; ++a) {
        for (unsigned t = 0; t < 16; ++t) {
            aspi_request[rq_adapter] = uint8_t(a);
            aspi_request[rq_target] = uint8_t(t);
            aspi_request[rq_command] = aspi_device_type;
            aspi_call(aspi_request);
            if (aspi_request[rq_status] != srb_done || aspi_request[rq_device_type] != 0) continue;
            aspi_request[rq_command] = aspi_disk_info;
            aspi_call(aspi_request);
            if (aspi_request[rq_drive_flags] != rq_drive_int13) continue;
            int d = int(aspi_request[rq_int13_drive]) - 0x80;
            if (d < 0 || d > 7) continue;
            // A request the manager still holds must not be handed out again.
            if (!inquire(uint8_t(a), uint8_t(t), d)) return;
        }
    }
}

}

void ata_wait_ready(uint16_t base)
{
    for (int reads = 1;; ++reads) {
        if (port_in8(uint16_t(base + 7)) == status_data_ready || reads == ready_polls) return;
        delay_ms(1);
    }
}

void aspi_open()
{
    int handle = dos_open("SCSIMGR$");
    if (handle < 0) {
        aspi_entry = FarPtr{0, 0};
        return;
    }
    uint8_t entry[4] = {};
    if (dos_ioctl_read(handle, entry, sizeof entry) == 4)
        aspi_entry = FarPtr{get16(entry), get16(entry + 2)};
    else
        aspi_entry = FarPtr{0, 0};
    dos_close(handle);
}

void aspi_call(uint8_t* request)
{
    aspi_far_call(aspi_entry, far_address(request, sizeof aspi_request));
}

void identify_all_drives()
{
    std::memset(ata_identify_table, 0, sizeof ata_identify_table);
    std::memset(aspi_inquiry, 0, sizeof aspi_inquiry);
    aspi_entry = FarPtr{0, 0};
    port_out8(0x70, 0x12);
    uint8_t drive_types = port_in8(0x71);
    identify_ata(drive_types);
    identify_scsi();
}

const uint16_t* identify_block_for(int index)
{
    // -1 marks positions that belong to no disk.
    if (index < 0) return no_identify;
    for (int p = 0; p < 4; ++p)
        if (ata_position_map[p] == index) return ata_identify_table[p];
    return no_identify;
}

void attach_identify(DriveRecord& r)
{
    std::memcpy(r.identify, identify_block_for(int(r.bios_drive) - 0x80), sizeof r.identify);
}

std::string ata_text(const uint16_t* block, int first_word, int words)
{
    std::string s;
    for (int w = first_word; w < first_word + words; ++w) {
        s += char(block[w] >> 8);
        s += char(block[w] & 0xFF);
    }
    return s;
}

IdentityFields ata_fields(const uint16_t* block)
{
    return IdentityFields{IdentifiedBy::ata, ata_text(block, ata_model_word, ata_model_words),
                        ata_text(block, ata_serial_word, ata_serial_words),
                        ata_text(block, ata_firmware_word, ata_firmware_words)};
}

IdentityFields identity_fields(int index)
{
    // Only the first eight disks have an INQUIRY slot.
    if (index >= 0 && index < int(std::size(aspi_inquiry)) && aspi_inquiry[index][inquiry_model_at] != 0) {
        auto text = [&](size_t at, size_t length) {
            return std::string(reinterpret_cast<const char*>(aspi_inquiry[index]) + at, length);
        };
        // The slot holds what a DOS manager's INQUIRY holds; the machine
        // may know the serial whole.
        std::string serial = disk_unit_serial(uint8_t(0x80 + index));
        if (serial.empty()) serial = text(inquiry_serial_at, inquiry_serial_length);
        return IdentityFields{IdentifiedBy::inquiry, text(inquiry_model_at, inquiry_model_length), serial,
                            text(inquiry_firmware_at, inquiry_firmware_length)};
    }
    const uint16_t* block = identify_block_for(index);
    if ((block[ata_model_word] >> 8) == 0) return IdentityFields{};
    return ata_fields(block);
}
