// Disk identification: ATA IDENTIFY DEVICE through the task files, matched
// to BIOS drives, and SCSI INQUIRY through the ASPI manager.
#pragma once
#include <cstdint>
#include <string>

#include "drive/drive_record.h"
#include "platform/aspi_block.h"
#include "platform/identify_layout.h"
#include "platform/memory.h"

extern uint16_t ata_identify_table[4][ata_identify_words];
extern int16_t ata_position_map[4];     // BIOS disk index of each position, or -1
extern FarPtr aspi_entry;               // {0, 0}: no manager
// By BIOS disk index; filled when the model's first byte is nonzero.
extern uint8_t aspi_inquiry[8][inquiry_slot_size];
extern uint8_t aspi_request[rq_block_bytes];

// Fills the four tables; called once at start-up, after the drive survey.
// A manager that never completes an INQUIRY ends the SCSI scan after about
// a second, with that disk's slot left zero.
void identify_all_drives();
// Polls the status of the channel at base until it reads 58h, at most 41
// reads 1 ms apart; the caller reads the status itself afterwards.
void ata_wait_ready(uint16_t base);
// Sets aspi_entry from SCSIMGR$, or to {0, 0} when no manager is loaded.
void aspi_open();
void aspi_call(uint8_t* request);
// The block of the first position matched to the disk index, or all zero.
const uint16_t* identify_block_for(int index);
void attach_identify(DriveRecord& r);

// Which table a disk's identification comes from.
enum class IdentifiedBy { nothing, ata, inquiry };

// The text fields of an identification as its table holds them, every byte
// kept (blanks, zeros, any code): how to show them is the caller's choice.
struct IdentityFields {
    IdentifiedBy by = IdentifiedBy::nothing;
    std::string model, serial, firmware;    // empty when by nothing
    // For an inquiry: model is the vendor (8 bytes) then the product (16).
};

// `words` words of an IDENTIFY block from `first_word`, two characters a
// word, the high byte first.
std::string ata_text(const uint16_t* block, int first_word, int words);
// The model, serial and firmware fields of an IDENTIFY block, whatever
// they hold.
IdentityFields ata_fields(const uint16_t* block);
// The identification of a disk index: its INQUIRY slot when the model's
// first byte is nonzero (with the serial whole where the machine has it), else the block of its first ATA position when the
// model's first character is nonzero, else nothing.
IdentityFields identity_fields(int index);
