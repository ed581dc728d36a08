// int 13h over the Linux disks: each request is one pread or pwrite.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bios.h"
#include "platform/bios_blocks.h"
#include "platform/le.h"
#include "platform/linux/disks/disk.h"
#include "platform/linux/disks/disk_list.h"
#include "platform/linux/disks/disk_log.h"
#include "platform/linux/process/pass_notice.h"
#include "platform/memory.h"

uint64_t linux_disk_requests = 0;

namespace {

constexpr size_t alignment = 4096;

// Verify reads, and writes from a buffer O_DIRECT cannot take, go through here.
struct Scratch {
    void* block = nullptr;
    size_t size = 0;
} scratch;

void* scratch_for(size_t bytes)
{
    if (bytes <= scratch.size) return scratch.block;
    size_t size = (bytes + alignment - 1) / alignment * alignment;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0) return nullptr;
    std::free(scratch.block);
    scratch = Scratch{block, size};
    return block;
}


uint64_t total_sectors(const LinuxDisk& d) { return d.size_bytes / d.sector_bytes; }

// One system call's worth: the whole length moved, or errno (0 for a
// transfer that ended early: the end of the medium).
int move_bytes(const LinuxDisk& d, bool write, void* data, size_t bytes, off_t offset)
{
    auto* p = static_cast<uint8_t*>(data);
    while (bytes > 0) {
        ssize_t n = write ? pwrite(d.fd, p, bytes, offset) : pread(d.fd, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return write ? ENOSPC : 0;
        p += n;
        bytes -= size_t(n);
        offset += n;
    }
    return -1;
}

enum class Kind { read, write, verify };

DiskOutcome failed_outcome(int err, bool write) { return {disk_status_for_errno(err, write), err}; }

DiskOutcome transfer(LinuxDisk& d, Kind kind, uint64_t lba, uint32_t count, FarPtr buffer)
{
    bool write = kind == Kind::write;
    if (DiskOutcome refused = linux_disk_admit(d, write, lba, count); refused.status) return refused;
    size_t bytes = size_t(count) * d.sector_bytes;
    void* caller = nullptr;
    if (kind != Kind::verify && (bytes > 0x10000 || !(caller = far_resolve(buffer, uint32_t(bytes)))))
        return {0x01};
    // The caller's memory is used as it stands for a write or a read it can
    // take; a verify reads into the scratch block and drops it.
    void* data = caller;
    if (kind == Kind::verify || (d.direct && reinterpret_cast<uintptr_t>(caller) % alignment != 0)) {
        data = scratch_for(bytes);
        if (!data) return {0x01};
        if (write) std::memcpy(data, caller, bytes);
    }
    DiskOutcome out = linux_disk_move(d, write, lba, count, data);
    if (out.status == 0 && kind == Kind::read && data != caller) std::memcpy(caller, data, bytes);
    return out;
}

DiskOutcome chs_transfer(LinuxDisk& d, Kind kind, const Registers& r)
{
    LbaAssistedGeometry g = lba_assisted_geometry(total_sectors(d));
    Chs at = chs_of(r);
    if (at.sector == 0 || at.sector > g.sectors || at.head >= g.heads || at.cylinder >= g.cylinders) return {0x04};
    uint64_t lba = (uint64_t(at.cylinder) * g.heads + at.head) * g.sectors + at.sector - 1;
    return transfer(d, kind, lba, lo(r.ax), FarPtr{r.bx, r.es});
}

DiskOutcome extended_transfer(LinuxDisk& d, Kind kind, const Registers& r)
{
    auto* packet = static_cast<const uint8_t*>(far_resolve(FarPtr{r.si, r.ds}, dap_bytes));
    if (!packet || packet[dap_size] < dap_bytes) return {0x01};
    return transfer(d, kind, get64(packet + dap_lba), packet[dap_count], far_unpack(get32(packet + dap_buffer)));
}

uint8_t get_parameters(const LinuxDisk& d, const Registers& r)
{
    auto* p = static_cast<uint8_t*>(far_resolve(FarPtr{r.si, r.ds}, edd_short_block_bytes));
    if (!p) return 0x01;
    // A caller of the first extensions offers room for the short block only.
    uint16_t offered = get16(p + edd_buffer_size);
    uint16_t size = 0;
    if (offered >= edd_block_bytes && far_resolve(FarPtr{r.si, r.ds}, edd_block_bytes))
        size = edd_block_bytes;
    else if (offered >= edd_short_block_bytes)
        size = edd_short_block_bytes;
    if (size == 0) return 0x01;
    LbaAssistedGeometry g = lba_assisted_geometry(total_sectors(d));
    std::memset(p, 0, size);
    put16(p + edd_buffer_size, size);
    put16(p + edd_info_flags, d.removable ? edd_flag_removable : 0);
    put32(p + edd_cylinders, g.cylinders);
    put32(p + edd_heads, g.heads);
    put32(p + edd_sectors, g.sectors);
    put64(p + edd_total, total_sectors(d));
    put16(p + edd_bytes_per_sector, uint16_t(d.sector_bytes));
    if (size == edd_block_bytes) put32(p + edd_dpte, edd_no_dpte);   // no device parameter table
    return 0;
}

void log_request(uint8_t function, uint8_t drive, const Registers& in, DiskOutcome out)
{
    uint64_t lba = 0;
    unsigned count = lo(in.ax);
    if (function >= 0x42 && function <= 0x44) {
        if (auto* packet = static_cast<const uint8_t*>(far_resolve(FarPtr{in.si, in.ds}, dap_bytes))) {
            lba = get64(packet + dap_lba);
            count = packet[dap_count];
        }
    } else if (function >= 0x02 && function <= 0x04) {
        if (LinuxDisk* d = linux_disk_for(drive)) {
            LbaAssistedGeometry g = lba_assisted_geometry(total_sectors(*d));
            Chs at = chs_of(in);
            if (at.sector) lba = (uint64_t(at.cylinder) * g.heads + at.head) * g.sectors + at.sector - 1;
        }
    } else {
        count = 0;
    }
    disk_log_request(function, drive, lba, count, out.status, out.err);
}

}

void bios_disk(Registers& r)
{
    ++linux_disk_requests;
    const Registers in = r;
    uint8_t function = hi(r.ax);
    uint8_t drive = lo(r.dx);
    LinuxDisk* d = linux_disk_for(drive);
    DiskOutcome out{0x01};
    switch (function) {
    case 0x08:
        r.cx = 0;
        r.dx = 0;
        if (d) {
            LbaAssistedGeometry g = lba_assisted_geometry(total_sectors(*d));
            // The highest cylinder and head, and the sectors per track.
            set_chs(r, Chs{uint32_t(g.cylinders - 1), uint16_t(g.heads - 1), g.sectors});
            out.status = 0;
        }
        set_lo(r.dx, uint8_t(disk_table().size()));
        break;
    case 0x48:
        if (d) out.status = get_parameters(*d, r);
        break;
    case 0x02:
        if (d) out = chs_transfer(*d, Kind::read, r);
        break;
    case 0x03:
        if (d) out = chs_transfer(*d, Kind::write, r);
        break;
    case 0x04:
        if (d) out = chs_transfer(*d, Kind::verify, r);
        break;
    case 0x42:
        if (d) out = extended_transfer(*d, Kind::read, r);
        break;
    case 0x43:
        if (d) out = extended_transfer(*d, Kind::write, r);
        break;
    case 0x44:
        if (d) out = extended_transfer(*d, Kind::verify, r);
        break;
    default:
        break;
    }
    set_hi(r.ax, out.status);
    r.flags = out.status ? uint16_t(r.flags | flag_carry) : uint16_t(r.flags & ~flag_carry);
    if (disk_log_fd >= 0) log_request(function, drive, in, out);
}

LinuxDisk* linux_disk_for(uint8_t drive)
{
    auto& table = disk_table();
    size_t i = size_t(drive) - 0x80;
    if (drive < 0x80 || i >= table.size()) return nullptr;
    return &table[i];
}

DiskOutcome linux_disk_admit(const LinuxDisk& d, bool write, uint64_t lba, uint32_t count)
{
    if (count == 0) return {0x01};
    uint64_t total = total_sectors(d);
    if (lba >= total || count > total - lba) return {0x04};
    // Opened for viewing: nothing goes out until the disk is held.
    if (write && d.viewing) return {0x03};
    if (d.flush_error) return failed_outcome(d.flush_error, write);
    return {0};
}

DiskOutcome linux_disk_move(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data)
{
    if (write) linux_disk_note_write(d);
    return linux_disk_io(d, write, lba, count, data);
}

void linux_disk_note_write(LinuxDisk& d)
{
    d.written = true;
    pass_notice_write(uint8_t(0x80 + (&d - disk_table().data())), d.path);
}

DiskOutcome linux_disk_io(LinuxDisk& d, bool write, uint64_t lba, uint32_t count, void* data)
{
    uint64_t total = total_sectors(d);
    size_t bytes = size_t(count) * d.sector_bytes;
    off_t offset = off_t(lba * d.sector_bytes);
    int err = move_bytes(d, write, data, bytes, offset);
    if (err == EINVAL && d.direct) {
        // The device refuses direct I/O: go on buffered; the flushes make it durable.
        int flags = fcntl(d.fd, F_GETFL);
        if (flags >= 0 && fcntl(d.fd, F_SETFL, flags & ~O_DIRECT) == 0) {
            d.direct = false;
            linux_disk_buffered(d);
            err = move_bytes(d, write, data, bytes, offset);
        }
    }
    if (err == -1) {
        // A write that reaches the last sector ends a pass: it is durable
        // before it is reported done, or it failed with the disk's cache.
        if (write && lba + count == total && linux_disk_flush(d) != 0) return failed_outcome(d.flush_error, true);
        return {0};
    }
    // The medium ended before its size said: the disk shrank under us.
    if (err == 0) return {0x04};
    return failed_outcome(err, write);
}

LbaAssistedGeometry lba_assisted_geometry(uint64_t total_sectors)
{
    constexpr uint64_t sectors = 63, cylinders = 1024;
    uint16_t heads = 255;
    for (uint16_t h : {16, 32, 64, 128})
        if (total_sectors <= cylinders * h * sectors) {
            heads = h;
            break;
        }
    uint64_t c = total_sectors / (heads * sectors);
    if (c > cylinders) c = cylinders;
    if (c == 0) c = 1;
    return LbaAssistedGeometry{uint16_t(c), heads, uint8_t(sectors)};
}

uint8_t disk_status_for_errno(int err, bool write)
{
    switch (err) {
    case EROFS:
    case EACCES:
    case EPERM:
        return 0x03;    // write protected
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return 0xAA;    // drive not ready: it went away
    case ETIMEDOUT:
        return 0x80;    // timeout
    case EINVAL:
    case EFAULT:
        return 0x01;    // bad parameters
    default:
        // EIO and the rest; a full file system under an image, or a write
        // past the file size limit (EFBIG), is a write fault too.
        return write ? 0xCC : 0x10;
    }
}
