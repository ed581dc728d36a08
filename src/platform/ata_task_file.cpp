/*
 * Decodes port numbers into channel and register, and spreads a native maximum over the LBA
 * registers.
 */
#include "platform/ata_task_file.h"

AtaPortAddress ata_port_address(uint16_t port)
{
    if (port >= 0x1F0 && port <= 0x1F7) return {0, port & 7};
    if (port >= 0x170 && port <= 0x177) return {1, port & 7};
    if (port == 0x3F6) return {0, ata_control_register};
    if (port == 0x376) return {1, ata_control_register};
    return {-1, 0};
}

void ata_put_native_max(AtaTaskFile& t, uint64_t lba, bool ext)
{
    for (int i = 0; i < 6; ++i) t.lba[i] = ext || i < 3 ? uint8_t(lba >> (8 * i)) : 0;
    // Bits 24-27 take the low nibble and the select bits above stay: device 0xE0 with 0x0FFFFFFF
    // becomes 0xEF.
    if (!ext) t.device = uint8_t((t.device & 0xF0) | ((lba >> 24) & 0x0F));
}
