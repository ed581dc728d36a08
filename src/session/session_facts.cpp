/*
 * Turns the global session record, the drive table and fresh queries of the disks into one
 * SessionFacts, so that the documents need not read the live state. gather_session_facts describes
 * the disks first, copies the range, method and result, and only then counts the passes, because
 * the count is worked out from the copied fields. failed_ranges and range_sectors work later, on
 * the gathered facts or ranges alone.
 */
#include "session/session_facts.h"

#include <algorithm>

#include "drive/bios_geometry.h"
#include "platform/disk_tail.h"
#include "session/method_passes.h"

namespace {

// The block the session attached to the record first, as the report has
// always read it; else the disk's inquiry; else the record's (empty) fields.
IdentityFields identity_of(const DriveRecord& r)
{
    IdentityFields id = ata_fields(r.identify);
    // ATA strings keep the first character of each pair in the word's high byte, so zero here
    // means that the record's block carries no model text.
    if ((r.identify[ata_model_word] >> 8) != 0) return id;
    IdentityFields inquiry = identity_fields(int(r.bios_drive) - 0x80);
    if (inquiry.by == IdentifiedBy::inquiry) return inquiry;
    // The fields came from ata_fields, so the source is reset; otherwise a disk that nobody
    // identified would pass for an identified one.
    id.by = IdentifiedBy::nothing;
    return id;
}

DiskFacts disk_facts(const DriveRecord& r)
{
    DiskFacts f;
    f.bios_drive = r.bios_drive;
    f.identity = identity_of(r);
    f.location = disk_location(uint8_t(r.bios_drive));
    int d = r.bios_drive - 0x80;
    // Only drives 80h to 87h have an entry in the table; any other number keeps the zeroed
    // summary.
    if (d >= 0 && d < max_drives) f.summary = drive_table[d];
    BiosGeometry bios = bios_geometry(uint8_t(r.bios_drive), FarPtr{0, 0});
    f.bios_heads = bios.heads;
    f.bios_sectors = bios.sectors_per_track;
    f.heads = r.heads;
    f.sectors_per_track = r.sectors_per_track;
    f.hidden = hidden_area_for(d);
    f.image_file = disk_is_image(uint8_t(r.bios_drive));
    f.tail_bytes = disk_tail_bytes(uint8_t(r.bios_drive));
    return f;
}

// Whether each pass of the session's method writes, in order, the
// comparison read-back mode adds included.
std::vector<bool> writing_passes(const Method& m, int16_t compare_passes)
{
    std::vector<bool> writes;
    // The custom method has no steps, and each of its passes writes. A negative count is raised to
    // 0 first, since converting it to size_t would ask for a huge vector.
    if (is_custom(m)) writes.assign(size_t(std::max<int16_t>(session.custom_passes, 0)), true);
    for (const MethodStep& s : m.steps) writes.push_back(s.kind != step_verify);
    // The comparison runs after the method's own passes, so it is appended as an entry that does
    // not write.
    writes.resize(writes.size() + size_t(compare_passes), false);
    return writes;
}

// How far the passes went: passes done, the sectors some write pass went
// over, and every sector write together.
void tally_passes(SessionFacts& f)
{
    // The subtractions are unsigned: an end at or before the start must give 0, not wrap round to
    // a huge count.
    uint64_t range = f.destination_finish > f.destination_start ? f.destination_finish - f.destination_start : 0;
    uint64_t partial = f.finish > f.destination_start ? std::min(f.finish - f.destination_start, range) : 0;
    std::vector<bool> writes = writing_passes(*f.method, f.compare_passes);
    if (f.end == method_completed) f.passes_done = f.passes_planned;
    else if (f.end == method_stopped) f.passes_done = int16_t(std::max(f.ended_in_pass - 1, 0));
    // Example: range 100 to 200, three writing passes, stopped in pass 2 at sector 150. One pass
    // is done, 100 + 50 = 150 sectors are written, and 100 are covered.
    for (size_t i = 0; i < writes.size(); ++i) {
        if (!writes[i]) continue;
        if (int(i) < f.passes_done) {
            f.sectors_written += range;
            f.sectors_covered = range;
        } else if (f.end == method_stopped && int(i) == f.ended_in_pass - 1) {
            f.sectors_written += partial;
            // A partial pass after a full one must not lower the coverage, hence the larger of the
            // two.
            f.sectors_covered = std::max(f.sectors_covered, partial);
        }
    }
}

}

SessionFacts gather_session_facts(const DriveRecord& source, const DriveRecord& destination, uint8_t disks)
{
    SessionFacts f;
    f.has_source = disks & facts_source;
    f.has_destination = disks & facts_destination;
    if (f.has_source) f.source = disk_facts(source);
    if (f.has_destination) f.destination = disk_facts(destination);

    f.source_start = session.source_start;
    f.destination_start = session.destination_start;
    f.destination_finish = session.destination_finish;
    f.finish = session.current_sector;

    f.method = &chosen_method(session);
    f.passes_planned = method_pass_count(session);
    f.compare_passes = compare_passes_added(session);
    f.read_back = session.read_back_mode == 1;
    f.single_sector = session.single_sector_mode == 1;
    f.firmware = session.firmware;
    f.end = session.method_end;
    f.ended_in_pass = session.ended_in_pass;
    if (f.firmware.chosen) {
        // The disk's own erase, then every sector read back; the host writes nothing.
        f.passes_planned = 2;
        f.compare_passes = 0;
    }

    if (f.firmware.chosen) {
        bool checked = f.firmware.check == check_one_pattern || f.firmware.check == check_samples_changed ||
                       f.firmware.check == check_failed;
        // The check counts only after a finished erase, so the sum is 0, 1 or 2. A check that
        // failed still counts as a pass done.
        f.passes_done = int16_t(f.firmware.erase_done) + int16_t(f.firmware.erase_done && checked);
    } else {
        // Reads the method, range, position, end and pass counts set above, so it must stay after
        // them.
        tally_passes(f);
    }

    f.elapsed = clock_elapsed(session.clock);
    f.started_at = session.started_at;
    f.ended_at = session.ended_at;
    f.written_at = dos_now();
    f.made_at = local_time_now();

    const ErrorList& list = session.errors;
    f.failure_count = list.error_count;
    int rows = listed_errors(list);
    for (int i = 0; i < rows; ++i) {
        int64_t v = list.error_sectors[i];
        bool read_side = v > 0 || list.error_kinds[i] == failure_read;
        const DriveRecord& r = read_side ? source : destination;
        // Negated as unsigned: -5 gives sector 5 and 0 stays sector 0, without signed overflow.
        uint64_t lba = v > 0 ? uint64_t(v) : uint64_t(0) - uint64_t(v);
        f.failures.push_back(FailedSector{lba, read_side, FailureKind(list.error_kinds[i]),
                                          lba_to_chs(lba, r.heads, r.sectors_per_track)});
    }
    for (int kind = 0; kind < 2; ++kind)
        for (const auto& [first, last] : list.every_failed[kind]) f.every_failed[kind].push_back(SectorRange{first, last});
    return f;
}

std::vector<SectorRange> failed_ranges(const SessionFacts& f, FailureKind kind)
{
    // The listed ones and the kept ranges together: the kept hold the listed
    // whenever the passes kept them, but a list may come without them.
    std::vector<SectorRange> all = f.every_failed[kind == failure_verify];
    for (const FailedSector& s : f.failures)
        if (!s.read_side && s.kind == kind) all.push_back(SectorRange{s.lba, s.lba});
    // The merge below compares each range only with the last one kept, so it needs them in order
    // of first sector.
    std::sort(all.begin(), all.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
    std::vector<SectorRange> ranges;
    for (const SectorRange& r : all) {
        // Overlapping and adjoining ranges join: 3-5, 5-5 and 6-9 become 3-9. The larger end is
        // kept because a listed sector may lie inside a longer range, as 5-5 does in 3-9.
        if (!ranges.empty() && r.first <= ranges.back().last + 1) ranges.back().last = std::max(ranges.back().last, r.last);
        else ranges.push_back(r);
    }
    return ranges;
}

uint64_t range_sectors(const std::vector<SectorRange>& ranges)
{
    // Both ends are inclusive, so 5-5 counts 1. Overlapping ranges would be counted twice;
    // failed_ranges returns them already merged.
    uint64_t n = 0;
    for (const SectorRange& r : ranges) n += r.last - r.first + 1;
    return n;
}
