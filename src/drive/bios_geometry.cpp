#include "drive/bios_geometry.h"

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
    return BiosGeometry{hi(q.ax), last.cylinder + 1, uint16_t(last.head + 1), last.sector, lo(q.dx)};
}
