// int 13h over the simulated disks.
#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/bios_blocks.h"
#include "platform/le.h"
#include "platform/memory.h"
#include "platform/sim/sim.h"

namespace {

// 256 MiB, or 524288 sectors of 512 bytes; a larger disk keeps no contents, whatever its settings.
constexpr uint64_t kept_limit = 256ull << 20;

// The kept bytes, or nullptr when the disk keeps none. They are allocated on first use, filled
// with zeros; a change of the disk's size starts them again from zeros.
uint8_t* contents(SimDisk& d)
{
    uint64_t bytes = d.sectors * d.bytes_per_sector;
    if (!d.keep_data || bytes > kept_limit) return nullptr;
    if (d.data.size() != bytes) d.data.assign(bytes, 0);
    return d.data.data();
}

// Bytes one counted sector moves: a BIOS that answers the probe read with
// BBh counts transfers in 512-byte units.
uint32_t unit_bytes(const SimDisk& d) { return d.probe_read_status == 0xBB ? 512 : d.bytes_per_sector; }

}

// Drive 80h is index 0. For a drive below 80h the subtraction wraps, which is why the drive itself
// is tested too.
SimDisk* sim_disk_for(uint8_t drive)
{
    size_t i = size_t(drive) - 0x80;
    if (drive < 0x80 || i >= sim.disks.size()) return nullptr;
    return &sim.disks[i];
}

// Writes the sectors from `source`, but for the ones whose writes are dropped.
void sim_store_sectors(SimDisk& d, uint64_t lba, uint64_t sectors, const uint8_t* source)
{
    uint8_t* data = contents(d);
    // Without kept contents the data is dropped, and the transfer still reports success.
    if (!data) return;
    for (uint64_t k = 0; k < sectors; ++k)
        if (!d.dropped_writes.count(lba + k))
            std::memcpy(data + (lba + k) * d.bytes_per_sector, source + k * d.bytes_per_sector, d.bytes_per_sector);
}

// The contents into `target`, zeros where none are kept.
void sim_load_sectors(SimDisk& d, uint64_t lba, uint64_t sectors, uint8_t* target)
{
    uint8_t* data = contents(d);
    // The first load inverts this byte whichever sectors it asks for, and does so in the kept
    // contents, so later loads see the change too. Setting -1 keeps it from flipping back.
    if (data && d.flip_on_first_read >= 0 && uint64_t(d.flip_on_first_read) < d.data.size()) {
        data[d.flip_on_first_read] ^= 0xFF;
        d.flip_on_first_read = -1;
    }
    size_t bytes = size_t(sectors) * d.bytes_per_sector;
    if (data) std::memcpy(target, data + lba * d.bytes_per_sector, bytes);
    else std::memset(target, 0, bytes);
}

namespace {

enum class Kind { read, write, verify };

// Returns the BIOS status, 0 for success. The checks run in a fixed order, and no data moves until
// all of them have passed, so a failed request changes neither the disk nor the buffer.
uint8_t transfer(SimDisk& d, Kind kind, uint64_t lba, uint32_t count, FarPtr buffer)
{
    const bool write = kind == Kind::write;
    uint64_t bytes = uint64_t(count) * unit_bytes(d);
    // Eight units of 512 bytes on a disk of 4096-byte sectors are one sector.
    uint64_t sectors = (bytes + d.bytes_per_sector - 1) / d.bytes_per_sector;
    if (count == 0) return 0x01;
    // Compared by subtraction, because adding the count to a huge LBA could overflow; the first
    // test keeps the difference from going below zero.
    if (lba >= d.sectors || sectors > d.sectors - lba) return 0x04;
    if (write && d.viewing) return 0x03;
    // Reads and verifies share one list of bad sectors; writes have their own.
    const auto& bad = write ? d.bad_write : d.bad_verify;
    // The lowest bad sector in the range decides the status: 8 sectors from LBA 100 look at 100 to
    // 107.
    for (auto it = bad.lower_bound(lba); it != bad.end() && it->first < lba + sectors; ++it)
        return it->second;
    // Fails only a transfer of several sectors that starts exactly here; the same sectors asked
    // for one at a time still succeed.
    if (sectors > 1 && d.failing_groups.count(lba)) return write ? 0xCC : 0x10;
    // Leaves before the buffer is resolved, so a verify needs no valid address.
    if (kind == Kind::verify) return 0;
    auto* memory = static_cast<uint8_t*>(far_resolve(buffer, uint32_t(bytes)));
    if (!memory) return 0x09;
    if (write) sim_store_sectors(d, lba, sectors, memory);
    else sim_load_sectors(d, lba, sectors, memory);
    return 0;
}

uint8_t chs_transfer(SimDisk& d, Kind kind, const Registers& r)
{
    Chs at = chs_of(r);
    // Sectors count from 1, heads from 0. A cylinder too high is left to the range test in
    // transfer.
    if (at.sector == 0 || at.sector > d.bios_sectors || at.head >= d.bios_heads) return 0x04;
    // With 16 heads and 63 sectors a track, cylinder 2, head 3, sector 4 is (2 * 16 + 3) * 63 + 3
    // = 2208.
    uint64_t lba = (uint64_t(at.cylinder) * d.bios_heads + at.head) * d.bios_sectors + at.sector - 1;
    return transfer(d, kind, lba, lo(r.ax), FarPtr{r.bx, r.es});
}

uint8_t get_parameters(SimDisk& d, Registers& r)
{
    auto* p = static_cast<uint8_t*>(far_resolve(FarPtr{r.si, r.ds}, edd_block_bytes));
    if (!d.edd) return 0x01;
    // A status set by a test comes before the buffer is looked at and leaves the block untouched.
    if (d.edd_status) return d.edd_status;
    if (!p) return 0x01;
    std::memset(p + edd_info_flags, 0, edd_block_bytes - edd_info_flags);
    put16(p + edd_buffer_size, edd_block_bytes);
    put16(p + edd_info_flags, d.removable ? edd_flag_removable : 0);
    put32(p + edd_cylinders, d.bios_cylinders);
    put32(p + edd_heads, d.bios_heads);
    put32(p + edd_sectors, d.bios_sectors);
    put64(p + edd_total, d.edd_zero_total ? 0 : d.sectors);
    put16(p + edd_bytes_per_sector, d.bytes_per_sector);
    return 0;
}

}

void bios_disk(Registers& r)
{
    SimRequest entry{};
    // Copied before the call changes the registers, so the log shows what the caller passed.
    entry.in = r;
    uint8_t drive = lo(r.dx);
    SimDisk* d = sim_disk_for(drive);
    uint8_t function = hi(r.ax);
    // Stays as the answer for an unknown function, an absent drive or a packet address that does
    // not resolve.
    uint8_t status = 0x01;
    auto* packet = static_cast<uint8_t*>(far_resolve(FarPtr{r.si, r.ds}, dap_bytes));
    if (function >= 0x42 && function <= 0x44 && packet) std::memcpy(entry.packet, packet, dap_bytes);

    switch (function) {
    case 0x08: {
        // A negative setting means the real number of disks.
        int count = sim.reported_disk_count >= 0 ? sim.reported_disk_count : int(sim.disks.size());
        r.cx = 0;
        r.dx = 0;
        if (d) {
            // The highest cylinder and head, and the sectors per track.
            set_chs(r, Chs{uint16_t(d->bios_cylinders - 1), uint16_t(d->bios_heads - 1), d->bios_sectors});
            status = 0;
        }
        // Set even when the drive is absent: that call fails with carry, yet DL still tells the
        // count.
        set_lo(r.dx, uint8_t(count));
        break;
    }
    case 0x48:
        if (d) status = get_parameters(*d, r);
        break;
    case 0x02:
        // The probe read's answer, where a test set one; otherwise a read.
        if (d) status = d->probe_read_status ? d->probe_read_status : chs_transfer(*d, Kind::read, r);
        break;
    case 0x03:
    case 0x04:
        if (d) status = chs_transfer(*d, function == 0x03 ? Kind::write : Kind::verify, r);
        break;
    case 0x42:
    case 0x43:
    case 0x44:
        if (d && packet)
            status = transfer(*d, function == 0x42 ? Kind::read : function == 0x43 ? Kind::write : Kind::verify,
                              get64(packet + dap_lba), packet[dap_count], far_unpack(get32(packet + dap_buffer)));
        break;
    default:
        break;
    }
    set_hi(r.ax, status);
    // Carry follows the status, set for any nonzero value; the other flags keep what the caller
    // had.
    r.flags = status ? uint16_t(r.flags | flag_carry) : uint16_t(r.flags & ~flag_carry);
    entry.status = status;
    if (sim.log_requests) sim.log.push_back(entry);
}

// Points into the kept contents, or is nullptr when the disk keeps none. The LBA is not checked,
// so it must be below the disk's sector count.
const uint8_t* sim_sector(int disk, uint64_t lba)
{
    SimDisk& d = sim.disks.at(size_t(disk));
    uint8_t* data = contents(d);
    return data ? data + lba * d.bytes_per_sector : nullptr;
}
