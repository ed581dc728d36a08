// Where an ATA disk says how many sectors it has and which capacity
// commands it takes, the read-only commands that ask for its native and
// overlay maximum, and the block DEVICE CONFIGURATION IDENTIFY returns.
// Both machines answer these and the logic asks them, so both name them here.
#pragma once
#include <cstdint>

// IDENTIFY DEVICE words.
constexpr int ata_total28_word = 60;        // words 60-61: sectors for 28-bit commands, low word first
constexpr int ata_supported_word = 82;      // bit 10: host protected area feature set
constexpr int ata_supported2_word = 83;     // bit 10: 48-bit addresses; bit 11: device configuration overlay
constexpr int ata_total48_word = 100;       // words 100-103: sectors for 48-bit commands, low word first
constexpr uint16_t ata_hpa_bit = 1u << 10;
constexpr uint16_t ata_lba48_bit = 1u << 10;
constexpr uint16_t ata_dco_bit = 1u << 11;
// Words 82 to 84 hold features only when word 83's bits 15-14 read 01b.
constexpr uint16_t ata_valid_mask = 0xC000, ata_valid_value = 0x4000;

// Read-only commands, and nothing else, are ever sent for capacity.
constexpr uint8_t ata_read_native_max = 0xF8;      // non-data; LBA 27-24 in the device register
constexpr uint8_t ata_read_native_max_ext = 0x27;  // non-data; LBA 47-24 read with HOB set
constexpr uint8_t ata_configuration = 0xB1;        // DEVICE CONFIGURATION, with a feature:
constexpr uint8_t ata_configuration_identify = 0xC2;   // IDENTIFY, 512 bytes data-in

// DEVICE CONFIGURATION IDENTIFY block, in words.
constexpr int dco_words = 256;
constexpr int dco_max_lba_word = 3;         // words 3-6: the highest LBA the overlay allows, low word first
constexpr int dco_integrity_word = 255;     // low byte A5h: high byte makes the 512 bytes sum to 0
constexpr uint8_t dco_signature = 0xA5;

// The highest LBA each address width can carry.
constexpr uint64_t lba28_max = (uint64_t(1) << 28) - 1;
constexpr uint64_t lba48_max = (uint64_t(1) << 48) - 1;

// What an IDENTIFY block says the disk takes.
struct AtaCapacitySupport {
    bool hpa;       // READ NATIVE MAX ADDRESS
    bool lba48;     // its EXT form, and words 100-103
    bool dco;       // DEVICE CONFIGURATION IDENTIFY
};

inline AtaCapacitySupport ata_capacity_support(const uint16_t* identify)
{
    uint16_t w82 = identify[ata_supported_word], w83 = identify[ata_supported2_word];
    if ((w83 & ata_valid_mask) != ata_valid_value) return AtaCapacitySupport{false, false, false};
    return AtaCapacitySupport{(w82 & ata_hpa_bit) != 0, (w83 & ata_lba48_bit) != 0, (w83 & ata_dco_bit) != 0};
}
