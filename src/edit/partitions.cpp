/*
 * Gathers what the tables at the start of a disk say into one DiskPartitions. walk_tables goes
 * from sector 0 to the extended chain and, behind a protective MBR, to the GPT, returning early
 * with what it has, so the status and flag fields tell how far it got. read_partitions wraps it
 * with the Esc box, and partition_extents turns the result into plain sector ranges.
 */
#include "edit/partitions.h"

#include <cstring>

#include "drive/bios_disk.h"
#include "drive/transfer_buffer.h"
#include "edit/editor.h"
#include "edit/sector_io.h"
#include "edit/stop_key.h"
#include "platform/cp437.h"

DiskPartitions disk_partitions;

namespace {

constexpr auto reading_tables = "Leyendo la tabla de particiones"_cp;

// `sectors` at `lba` into `into`, as many a request as the transfer buffer
// takes; false when one cannot be read or Esc stopped it.
bool read_array(DriveRecord& r, uint64_t lba, uint64_t sectors, uint32_t sector_bytes, uint8_t* into,
                LongRead& reading)
{
    uint32_t per_request = transfer_buffer_size / sector_bytes;
    for (uint64_t done = 0; done < sectors;) {
        if (!long_read_step(reading)) return false;
        uint32_t n = sectors - done < per_request ? uint32_t(sectors - done) : per_request;
        std::memset(transfer_buffer, 0, size_t(n) * sector_bytes);
        if (read_sectors(r, lba + done, uint8_t(n), transfer_buffer, transfer_buffer_size) != disk_ok) return false;
        std::memcpy(into + done * sector_bytes, transfer_buffer, size_t(n) * sector_bytes);
        done += n;
    }
    return true;
}

DiskPartitions walk_tables(DriveRecord& r, uint32_t sector_bytes, uint64_t total_sectors, LongRead& reading)
{
    DiskPartitions p{};
    uint8_t sector[max_sector_bytes];
    p.mbr_status = read_one_sector(r, 0, sector_bytes, sector);
    if (p.mbr_status != disk_ok) return p;
    p.mbr = decode_mbr({sector, sector_bytes});
    if (!p.mbr.signature_ok) return p;
    for (int i = 0; i < 4; ++i) {
        const MbrEntry& e = p.mbr.entries[i];
        // Empty entries are kept too, so index 0 to 3 stays slot 1 to 4; partition_extents drops
        // them later.
        p.mbr_partitions.push_back(FoundPartition{e, e.first_lba, 0, i + 1});
    }
    for (int i = 0; i < 4; ++i) {
        const MbrEntry& e = p.mbr.entries[i];
        if (!is_extended_type(e.type) || e.first_lba == 0) continue;
        // base stays at the extended partition's start while ebr moves along, because the chain's
        // links count from that start.
        uint64_t base = e.first_lba, ebr = base;
        int number = 5;
        for (int records = 0; ebr != 0; ++records) {
            // The bound is tested before the read, and the count ends a chain that loops back on
            // itself. Esc lands here too, so a stopped walk also sets chain_cut.
            if (records == max_logical_partitions || !long_read_step(reading) || ebr >= total_sectors ||
                read_one_sector(r, ebr, sector_bytes, sector) != disk_ok) {
                p.chain_cut = true;
                break;
            }
            EbrStep step = ebr_step(decode_mbr({sector, sector_bytes}), ebr, base, e.sectors);
            if (step.has_logical) {
                // A record without a logical partition uses up no number, so the logicals run 5,
                // 6, 7 without gaps.
                step.logical.number = number++;
                p.mbr_partitions.push_back(step.logical);
            }
            ebr = step.next_ebr;
        }
        break;  // one extended partition is all a table may have
    }
    if (!is_protective(p.mbr)) return p;

    p.gpt_status = read_one_sector(r, 1, sector_bytes, sector);
    if (p.gpt_status != disk_ok) return p;
    p.header = decode_gpt_header({sector, sector_bytes});
    if (!p.header.signature_ok) return p;
    p.gpt = true;
    uint64_t bytes = gpt_entries_bytes(p.header);
    // Rounded up to whole sectors: 128 entries of 128 bytes are 16384 bytes, 32 sectors of 512 or
    // 4 of 4096.
    uint64_t sectors = (bytes + sector_bytes - 1) / sector_bytes;
    // entries_lba is known to be below total_sectors before it is subtracted, so the difference
    // cannot wrap. A return here leaves gpt true and entries_read false.
    if (bytes == 0 || p.header.entries_lba >= total_sectors || sectors > total_sectors - p.header.entries_lba)
        return p;
    std::vector<uint8_t> array(size_t(sectors) * sector_bytes);
    if (!read_array(r, p.header.entries_lba, sectors, sector_bytes, array.data(), reading)) return p;
    p.entries_read = true;
    // A wrong checksum is only recorded; the entries are still listed.
    p.entries_crc_ok = gpt_entries_crc_ok(p.header, array);
    for (uint32_t i = 0; i < p.header.entry_count; ++i) {
        GptEntry entry = decode_gpt_entry({array.data() + size_t(i) * p.header.entry_size, p.header.entry_size});
        if (!is_unused(entry)) p.gpt_entries.push_back({i + 1, entry});
    }
    return p;
}

}

DiskPartitions read_partitions(DriveRecord& r, uint32_t sector_bytes, uint64_t total_sectors)
{
    LongRead reading{reading_tables, 0, false, false};
    DiskPartitions p = walk_tables(r, sector_bytes, total_sectors, reading);
    long_read_end(reading);
    p.stopped = reading.stopped;
    return p;
}

std::vector<Extent> partition_extents(const DiskPartitions& p)
{
    std::vector<Extent> out;
    // Once a GPT header was found the MBR entries are not consulted, even if the entry array could
    // not be read and the list stays empty.
    if (p.gpt) {
        // last_lba is inclusive: 2048 to 4095 gives 2048 sectors. An entry that ends before it
        // starts would wrap and is left out.
        for (const NumberedGptEntry& e : p.gpt_entries)
            if (e.entry.last_lba >= e.entry.first_lba)
                out.push_back({e.entry.first_lba, e.entry.last_lba - e.entry.first_lba + 1});
        return out;
    }
    for (const FoundPartition& f : p.mbr_partitions)
        if (!is_empty(f.entry) && !is_extended_type(f.entry.type) && f.entry.sectors)
            out.push_back({f.first, f.entry.sectors});
    return out;
}
