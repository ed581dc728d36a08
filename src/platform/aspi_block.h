// The ASPI for DOS SCSI request block: the logic fills it and hands its
// address to the manager, which each machine plays, so both name it here.
// Offsets in bytes; multi-byte fields are little-endian.
#pragma once
#include <cstdint>

constexpr int rq_block_bytes = 112;

// Header, every command.
constexpr int rq_command = 0;           // byte 0: one of the aspi_ codes below
constexpr int rq_status = 1;            // byte 1: one of the srb_ values below
constexpr int rq_adapter = 2;           // byte 2: host adapter number
constexpr int rq_flags = 3;             // byte 3: request flags
constexpr int rq_reserved = 4;          // bytes 4-7
constexpr int rq_body = 8;              // where the command's own fields start

// Host adapter inquiry (command 0).
constexpr int rq_adapter_count = 8;     // byte 8
constexpr int rq_host_id = 9;           // byte 9: the adapter's own SCSI id
constexpr int rq_manager_id = 10;       // bytes 10-25, text
constexpr int rq_adapter_id = 26;       // bytes 26-41, text
constexpr int rq_id_bytes = 16;

// Get device type (1), get disk drive information (6), execute SCSI I/O (2).
constexpr int rq_target = 8;            // byte 8: target id
constexpr int rq_lun = 9;               // byte 9: logical unit
constexpr int rq_device_type = 10;      // byte 10 of command 1: peripheral device type
constexpr int rq_drive_flags = 10;      // byte 10 of command 6
constexpr int rq_int13_drive = 11;      // byte 11 of command 6
constexpr int rq_head_translation = 12; // byte 12 of command 6
constexpr int rq_sector_translation = 13;   // byte 13 of command 6

// Execute SCSI I/O (command 2).
constexpr int rq_data_length = 10;      // 32-bit, bytes 10-13
constexpr int rq_sense_length = 14;     // byte 14
constexpr int rq_data_buffer = 15;      // 32-bit, bytes 15-18: offset, then segment
constexpr int rq_link = 19;             // 32-bit, bytes 19-22
constexpr int rq_cdb_length = 23;       // byte 23
constexpr int rq_host_status = 24;      // byte 24
constexpr int rq_target_status = 25;    // byte 25
constexpr int rq_post = 26;             // 32-bit, bytes 26-29: completion routine, 0 none
constexpr int rq_workspace = 30;        // bytes 30-63: the manager's own
constexpr int rq_cdb = 64;              // the CDB, its sense data right after it

static_assert(rq_adapter == rq_status + 1 && rq_flags == rq_adapter + 1 && rq_reserved == rq_flags + 1);
static_assert(rq_body == rq_reserved + 4);
static_assert(rq_adapter_count == rq_body && rq_host_id == rq_adapter_count + 1);
static_assert(rq_manager_id == rq_host_id + 1 && rq_adapter_id == rq_manager_id + rq_id_bytes);
static_assert(rq_target == rq_body && rq_lun == rq_target + 1);
static_assert(rq_device_type == rq_lun + 1 && rq_drive_flags == rq_lun + 1);
static_assert(rq_int13_drive == rq_drive_flags + 1 && rq_head_translation == rq_int13_drive + 1);
static_assert(rq_sector_translation == rq_head_translation + 1);
static_assert(rq_data_length == rq_lun + 1 && rq_sense_length == rq_data_length + 4);
static_assert(rq_data_buffer == rq_sense_length + 1 && rq_link == rq_data_buffer + 4);
static_assert(rq_cdb_length == rq_link + 4 && rq_host_status == rq_cdb_length + 1);
static_assert(rq_target_status == rq_host_status + 1 && rq_post == rq_target_status + 1);
static_assert(rq_workspace == rq_post + 4 && rq_cdb == rq_workspace + 34);
// The longest CDB fits, with what is left behind it for the sense data.
constexpr int rq_cdb_max = 16;
static_assert(rq_cdb + rq_cdb_max < rq_block_bytes);

// Command codes.
constexpr uint8_t aspi_adapter_inquiry = 0;
constexpr uint8_t aspi_device_type = 1;
constexpr uint8_t aspi_execute_io = 2;
constexpr uint8_t aspi_disk_info = 6;

// Drive flags of command 6: the device is a BIOS disk.
constexpr uint8_t rq_drive_int13 = 0x01;

// Request status.
constexpr uint8_t srb_pending = 0x00, srb_done = 0x01, srb_error = 0x04;
constexpr uint8_t srb_invalid = 0x80, srb_bad_adapter = 0x81, srb_no_device = 0x82;
