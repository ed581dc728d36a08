// Where the text fields sit in what the identification hands the program:
// a block of 256 IDENTIFY DEVICE words and a 48-byte INQUIRY slot. Each
// machine fills them and the logic reads them, so both name them here.
#pragma once
#include <cstddef>
#include <cstdint>

// IDENTIFY DEVICE: the command, 512 bytes data-in, and its block in words;
// two characters a word, the first in the high byte.
constexpr uint8_t ata_identify_device = 0xEC;
constexpr int ata_identify_words = 256;
constexpr int ata_serial_word = 10;     // words 10-19, 20 characters
constexpr int ata_serial_words = 10;
constexpr int ata_firmware_word = 23;   // words 23-26, 8 characters
constexpr int ata_firmware_words = 4;
constexpr int ata_model_word = 27;      // words 27-46, 40 characters
constexpr int ata_model_words = 20;
static_assert(ata_model_word + ata_model_words <= ata_identify_words);

// The INQUIRY slot, in bytes: the start of the standard INQUIRY data, then
// the unit serial number where a longer answer holds vendor-specific bytes.
constexpr size_t inquiry_slot_size = 48;
constexpr size_t inquiry_model_at = 8;      // bytes 8-31: vendor, then product
constexpr size_t inquiry_model_length = 24;
constexpr size_t inquiry_firmware_at = 32;  // bytes 32-35: product revision
constexpr size_t inquiry_firmware_length = 4;
constexpr size_t inquiry_serial_at = 36;    // bytes 36-47
constexpr size_t inquiry_serial_length = 12;
static_assert(inquiry_model_at + inquiry_model_length == inquiry_firmware_at);
static_assert(inquiry_firmware_at + inquiry_firmware_length == inquiry_serial_at);
static_assert(inquiry_serial_at + inquiry_serial_length == inquiry_slot_size);
