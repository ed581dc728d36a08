// The task files of the two ATA channels as both machines emulate them:
// which register a port addresses, and the registers a command leaves for
// the program to read back.
#pragma once
#include <cstdint>

// A port's channel (0 primary, 1 secondary; -1 no ATA port) and register:
// 0 to 7 of the command block at 1F0h-1F7h or 170h-177h, or the device
// control register at 3F6h or 376h.
struct AtaPortAddress {
    int channel;
    int reg;
};
constexpr int ata_features_register = 1;    // written; read, it is the error register
constexpr int ata_device_register = 6;
constexpr int ata_command_register = 7;     // written; read, it is the status register
constexpr int ata_control_register = 8;
AtaPortAddress ata_port_address(uint16_t port);

struct AtaTaskFile {
    uint8_t features = 0;
    uint8_t device = 0;         // as read back
    uint8_t lba[6] = {};        // LBA registers, low byte first; 3-5 read with HOB
    bool hob = false;           // bit 7 of the device control register
};

// 0 master, 1 slave, as the device register selects.
inline int ata_selected(const AtaTaskFile& t) { return (t.device & 0x10) ? 1 : 0; }

// LBA register `reg` (3 to 5) as read: the low bytes, or with HOB the high ones.
inline uint8_t ata_lba_read(const AtaTaskFile& t, int reg) { return t.lba[(t.hob ? 3 : 0) + reg - 3]; }

// The native maximum as READ NATIVE MAX ADDRESS answers it (LBA 27-24 in
// the device register, the high bytes 0) or its EXT form (LBA 47-24 read
// with HOB).
void ata_put_native_max(AtaTaskFile& t, uint64_t lba, bool ext);
