/*
 * Turns a request for sectors into one BIOS call, extended when the record's access_mode is not 0
 * and CHS otherwise. Each public function scales the count first, then either fills the record's
 * address packet for extended_request or passes everything to chs_request. The packet lives in the
 * DriveRecord and is reused, so one record serves one request at a time.
 */
#include "drive/bios_disk.h"

#include "drive/transfer_buffer.h"
#include "platform/bios.h"
#include "platform/le.h"

namespace {

// Count, sector and buffer must already be in the packet; only its size is set here.
int16_t extended_request(DriveRecord& r, uint16_t function)
{
    r.dap[dap_size] = dap_bytes;
    FarPtr packet = far_address(r.dap, sizeof r.dap);
    Registers q{};
    q.ax = function;
    set_lo(q.dx, lo(r.bios_drive));
    q.ds = packet.segment;
    q.si = packet.offset;
    bios_disk(q);
    uint8_t status = hi(q.ax);
    return status == 0 || status == 0xBB ? disk_ok : status;
}

int16_t chs_request(DriveRecord& r, uint8_t function, uint64_t lba, uint8_t count, FarPtr buffer)
{
    auto heads = int16_t(get32(r.edd_params + edd_heads));
    auto sectors = int16_t(get32(r.edd_params + edd_sectors));
    uint32_t hs = uint32_t(uint16_t(heads)) * uint32_t(uint16_t(sectors));
    // Without a geometry, or past the 1,024 cylinders that CHS can name,
    // the request would land on some other sector: refuse it instead.
    if (hs == 0 || heads <= 0 || sectors <= 0) return 0x01;
    // With 255 heads and 63 sectors a cylinder holds 16,065 sectors: sector 16,450,559 is in
    // cylinder 1023 and passes, the next one is refused.
    if (lba / hs > 1023) return 0x04;
    Chs at = lba_to_chs(lba, heads, sectors);

    Registers q{};
    q.ax = make_word(function, count);
    set_chs(q, at);
    set_lo(q.dx, lo(r.bios_drive));
    q.es = buffer.segment;
    q.bx = buffer.offset;
    bios_disk(q);
    return hi(q.ax) == 0 ? disk_ok : hi(q.ax);
}

// The product must fit in 8 bits: 16 at a factor of 8 gives 128, but 32 would wrap to 0.
uint8_t scaled_count(const DriveRecord& r, uint8_t count)
{
    return r.count_in_native_sectors ? count : uint8_t(count * r.sector_factor);
}

}

int16_t write_sectors(DriveRecord& r, uint64_t lba, uint8_t count, uint16_t block_offset)
{
    count = scaled_count(r, count);
    FarPtr start = far_address(transfer_buffer, transfer_buffer_size);
    // A block_offset of 3 starts 1,536 bytes into the buffer. Only the offset moves, so the data
    // must stay within the segment.
    FarPtr data{uint16_t(start.offset + block_offset * 512), start.segment};
    if (r.access_mode != 0) {
        dap_set_count(r, count);
        dap_set_lba(r, lba);
        dap_set_buffer(r, data);
        return extended_request(r, 0x4300);
    }
    return chs_request(r, 0x03, lba, count, data);
}

int16_t verify_sectors(DriveRecord& r, uint64_t lba, uint8_t count)
{
    count = scaled_count(r, count);
    if (r.access_mode != 0) {
        // No buffer is set, since verifying hands over no data; the packet keeps its earlier
        // address.
        dap_set_count(r, count);
        dap_set_lba(r, lba);
        return extended_request(r, 0x4400);
    }
    return chs_request(r, 0x04, lba, count, far_address(transfer_buffer, transfer_buffer_size));
}

int16_t read_sectors(DriveRecord& r, uint64_t lba, uint8_t count, uint8_t* into, uint32_t size)
{
    count = scaled_count(r, count);
    // `size` serves only to form the address; the transfer's length comes from the scaled count,
    // which `into` must have room for.
    FarPtr data = far_address(into, size);
    if (r.access_mode != 0) {
        dap_set_count(r, count);
        dap_set_lba(r, lba);
        dap_set_buffer(r, data);
        return extended_request(r, 0x4200);
    }
    return chs_request(r, 0x02, lba, count, data);
}
