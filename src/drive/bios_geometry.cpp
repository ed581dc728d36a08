/*
 * Reads a drive's geometry from int 13h function 08h and takes the fixed disk count from the same
 * answer.
 */
#include "drive/bios_geometry.h"

#include "drive/min_max.h"
#include "drive/transfer_buffer.h"
#include "platform/bios.h"
#include "platform/bios_blocks.h"

BiosGeometry bios_geometry(uint8_t drive, FarPtr es_di)
{
    Registers q{};
    q.ax = 0x0800;
    q.dx = drive;
    q.es = es_di.segment;
    q.di = es_di.offset;
    bios_disk(q);
    Chs last = chs_of(q);
    // Cylinders and heads are numbered from 0, so a highest cylinder of 1022 means 1023; sectors
    // start at 1.
    return BiosGeometry{hi(q.ax), last.cylinder + 1, uint16_t(last.head + 1), last.sector, lo(q.dx)};
}

int16_t fixed_disk_count()
{
    BiosGeometry bios = bios_geometry(0x80, far_address(transfer_buffer, transfer_buffer_size));
    if (bios.status != 0) return 0;
    return int16_t(min_u32(8, bios.drive_count));
}
