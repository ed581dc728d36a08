// Disk identification: ATA IDENTIFY DEVICE through the task files, matched
// to BIOS drives, and SCSI INQUIRY through the ASPI manager.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"
#include "platform/memory.h"

extern uint16_t ata_identify_table[4][256];
extern int16_t ata_position_map[4];
extern FarPtr aspi_entry;               // {0, 0}: no manager
extern uint8_t aspi_inquiry[8][48];
extern uint8_t aspi_request[112];

void identify_all_drives();
void ata_wait_ready(uint16_t base);
void aspi_open();
void aspi_call(uint8_t* request);
// The block of the first position matched to the disk index, or all zero.
const uint16_t* identify_block_for(int index);
void attach_identify(DriveRecord& r);
