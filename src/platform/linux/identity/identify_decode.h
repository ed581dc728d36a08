// Answer layouts of the identification commands, and their decoding into
// what the emulated ATA channels and ASPI manager hand to the program: a
// block of 256 IDENTIFY DEVICE words and a 48-byte INQUIRY slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/identify_layout.h"

// ATA IDENTIFY DEVICE: 256 little-endian words. Text fields hold two
// characters a word, the first in the high byte.
struct AtaIdentifyAnswer {
    uint8_t bytes[512];
};
static_assert(sizeof(AtaIdentifyAnswer) == 512);

// NVMe Identify Controller (CNS 01h): ASCII, blank padded.
struct NvmeIdentifyController {
    uint8_t vendor_id[2];               // bytes 0-1
    uint8_t subsystem_vendor_id[2];     // bytes 2-3
    uint8_t serial[20];                 // bytes 4-23
    uint8_t model[40];                  // bytes 24-63
    uint8_t firmware[8];                // bytes 64-71
    uint8_t rest[4096 - 72];
};
static_assert(sizeof(NvmeIdentifyController) == 4096);

// Standard INQUIRY data, asked for with an allocation length of 96.
struct InquiryAnswer {
    uint8_t peripheral;                 // byte 0: qualifier (bits 7-5), device type (4-0)
    uint8_t flags[3];                   // bytes 1-3
    uint8_t additional_length;          // byte 4: bytes that follow it
    uint8_t flags2[3];                  // bytes 5-7
    uint8_t vendor[8];                  // bytes 8-15
    uint8_t product[16];                // bytes 16-31
    uint8_t revision[4];                // bytes 32-35
    uint8_t vendor_specific[20];        // bytes 36-55
    uint8_t rest[40];                   // bytes 56-95
};
static_assert(sizeof(InquiryAnswer) == 96);

// Unit Serial Number VPD page (80h).
struct UnitSerialPage {
    uint8_t peripheral;                 // byte 0
    uint8_t page_code;                  // byte 1: 80h
    uint8_t page_length[2];             // bytes 2-3, big-endian
    uint8_t serial[252];                // bytes 4-255
};
static_assert(sizeof(UnitSerialPage) == 256);

// `received` is how many bytes the device really sent. Each returns false
// when the answer carries no identification; the output is then all zero.

// The words as the data register would deliver them. Anything short of the
// whole 512 bytes, or all zero, is no answer.
bool decode_ata_identify(const AtaIdentifyAnswer& a, size_t received, uint16_t (&words)[256]);
// Serial, model and firmware into IDENTIFY words 10-19, 27-46 and 23-26,
// high byte first; every other word zero. Bytes outside printable ASCII
// become blanks. A controller with a blank model is no answer.
bool decode_nvme_identify(const NvmeIdentifyController& c, size_t received, uint16_t (&words)[256]);
// Bytes 0-35 as the device sent them (cut to what it sent and to its
// additional length), byte 4 set for a 48-byte answer, bytes 36-47 blank
// until decode_unit_serial fills them. No answer for a peripheral qualifier
// other than 0 or fewer than 9 bytes.
bool decode_inquiry(const InquiryAnswer& a, size_t received, uint8_t (&slot)[48]);
// The unit serial number, stripped of surrounding blanks, non-printable
// bytes made blanks, its first 12 characters into slot bytes 36-47. False
// (slot unchanged) when the page is not 80h or holds no serial.
bool decode_unit_serial(const UnitSerialPage& p, size_t received, uint8_t (&slot)[48]);
// The whole unit serial number, stripped and made printable the same way;
// empty when the page is not 80h or holds no serial.
std::string unit_serial_text(const UnitSerialPage& p, size_t received);
