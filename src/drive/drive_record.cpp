/*
 * Builds the record of one disk and the addresses used to reach it. probe_drive works in a fixed
 * order: the CHS geometry, the extended parameters, then a trial read when sectors are larger than
 * 512 bytes. Whether the disk is extended or CHS, its total ends up in edd_params, where
 * record_total_sectors finds it.
 */
#include "drive/drive_record.h"

#include <cstring>

#include "drive/bios_geometry.h"
#include "drive/transfer_buffer.h"
#include "platform/bios.h"
#include "platform/le.h"

uint64_t record_total_sectors(const DriveRecord& r) { return get64(r.edd_params + edd_total); }
uint16_t record_info_flags(const DriveRecord& r) { return get16(r.edd_params + edd_info_flags); }


void probe_drive(DriveRecord& r, int index)
{
    r.bios_drive = uint16_t(0x80 + index);

    FarPtr buffer = far_address(transfer_buffer, transfer_buffer_size);
    BiosGeometry bios = bios_geometry(lo(r.bios_drive), buffer);
    r.heads = int16_t(bios.heads);
    r.sectors_per_track = int16_t(bios.sectors_per_track);
    r.cylinders = bios.cylinders;

    r.sector_factor = 1;
    r.count_in_native_sectors = 1;
    r.dap[dap_reserved] = 0;
    r.dap[dap_reserved_2] = 0;
    // Leaves access_mode and edd_params as the caller had them; disk_size passes a zeroed record,
    // so it sees mode 0.
    if (r.cylinders < 2) return;

    // The BIOS reads this size to learn how much it may write, so it goes in before the call.
    put16(r.edd_params + edd_buffer_size, edd_block_bytes);
    FarPtr params = far_address(r.edd_params, sizeof r.edd_params);
    Registers q{};
    q.ax = 0x4800;
    set_lo(q.dx, lo(r.bios_drive));
    q.ds = params.segment;
    q.si = params.offset;
    bios_disk(q);
    uint8_t status = hi(q.ax);
    uint64_t total = record_total_sectors(r);

    if (status == 0 && total != 0) {
        r.access_mode = 1;
        // A sector smaller than 512 bytes still moves one native sector per
        // counted sector; a factor of 0 would leave nothing to divide by.
        int factor = get16(r.edd_params + edd_bytes_per_sector) >> 9;
        // 4096-byte sectors give 4096 >> 9 = 8, and 512-byte ones give 1.
        r.sector_factor = int16_t(factor < 1 ? 1 : factor);
    } else if (status == 0x01 || total == 0) {
        r.access_mode = 0;
        // The 08h geometry stands in for the extended answer, so the total read back below is
        // valid for CHS too: 1024 × 255 × 63 gives 16450560.
        put32(r.edd_params + edd_heads, uint32_t(r.heads));
        put32(r.edd_params + edd_sectors, uint32_t(r.sectors_per_track));
        put64(r.edd_params + edd_total,
              uint64_t(uint32_t(r.cylinders) * uint32_t(r.heads) * uint32_t(r.sectors_per_track)));
    } else {
        r.access_mode = -1;
        return;
    }

    if (r.sector_factor > 1) {
        // Reads one sector at cylinder 0, head 0, sector 1 just for its status; the data is not
        // used.
        q = Registers{};
        q.ax = 0x0201;
        q.cx = 0x0001;
        set_lo(q.dx, lo(r.bios_drive));
        q.es = buffer.segment;
        q.bx = buffer.offset;
        bios_disk(q);
        if (hi(q.ax) == 0xBB) r.count_in_native_sectors = 0;
    }

    // No sectors per track: there are no whole cylinders to count.
    uint32_t per_cylinder = uint32_t(r.heads) * uint32_t(r.sectors_per_track);
    total = record_total_sectors(r);
    // Drops a partial last cylinder: 1000000 sectors with 255 heads and 63 sectors give 62.
    r.cylinders = per_cylinder ? total / uint32_t(r.heads) / uint32_t(r.sectors_per_track) : 0;
}

Chs lba_to_chs(uint64_t lba, int16_t heads, int16_t sectors_per_track)
{
    uint32_t hs = uint16_t(heads * sectors_per_track);
    if (hs == 0 || sectors_per_track <= 0) return Chs{0, 0, 0};
    uint32_t spt = uint16_t(sectors_per_track);
    // With 255 heads and 63 sectors, LBA 16133 is cylinder 1 with 68 left over: head 1, sector 6.
    return Chs{uint32_t(lba / hs), uint16_t((lba % hs) / spt), uint16_t(lba % spt + 1)};
}

// A larger count is cut to 64 without notice, so a caller with more to move must split it.
void dap_set_count(DriveRecord& r, uint8_t count) { r.dap[dap_count] = count > 64 ? 64 : count; }
void dap_set_lba(DriveRecord& r, uint64_t lba) { put64(r.dap + dap_lba, lba); }
void dap_set_buffer(DriveRecord& r, FarPtr address) { put32(r.dap + dap_buffer, far_pack(address)); }
