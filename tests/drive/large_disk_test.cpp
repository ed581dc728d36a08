// The cylinder count of disks past 65,535 cylinders (some 538 GB under 255
// heads and 63 sectors): the whole quotient, not its low 16 bits.
#include <gtest/gtest.h>

#include "drive/drive_record.h"
#include "drive/transfer_buffer.h"
#include "platform/sim/sim.h"

namespace {

uint8_t buffer[transfer_buffer_size];

TEST(LargeDisk, ProbeCountsEveryWholeCylinder)
{
    struct Case {
        uint64_t sectors;
        uint64_t cylinders;
    };
    for (Case c : {Case{65535ull * 16065, 65535}, Case{65536ull * 16065, 65536}, Case{2097152000, 130541},
                   Case{uint64_t(1) << 40, 68441433}, Case{uint64_t(1) << 54, 1121344445034ull}}) {
        SCOPED_TRACE(c.sectors);
        sim_reset();
        transfer_buffer = buffer;
        far_register(segment_transfer, buffer, sizeof buffer);
        SimDisk& d = sim_add_disk(c.sectors);
        d.keep_data = false;
        d.bios_heads = 255;
        d.bios_sectors = 63;
        DriveRecord r{};
        probe_drive(r, 0);
        EXPECT_EQ(r.access_mode, 1);
        EXPECT_EQ(r.cylinders, c.cylinders);
        EXPECT_LE(r.cylinders * 16065, c.sectors);
    }
}

}
