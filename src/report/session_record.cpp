/*
 * Fills the SessionRecord that is saved beside a wipe's certificate and report. record_basics sets
 * what depends on the disk, the machine and the document names, and session_record adds the course
 * and outcome of the wipe or firmware erase. Most values come from shared evidence functions
 * working on the same SessionFacts. The code only gathers values; it writes no file.
 */
#include "report/session_record.h"

#include "platform/host.h"
#include "platform/version.h"
#include "report/evidence.h"

namespace {

std::vector<RecordRange> record_ranges(const std::vector<SectorRange>& ranges)
{
    std::vector<RecordRange> out;
    for (const SectorRange& r : ranges) out.push_back({r.first, r.last});
    return out;
}

// An NVMe disk's identity comes to the program as an ATA block.
const char* identified_by(const DiskFacts& disk)
{
    switch (disk.identity.by) {
    // The nvme flag sits with the hidden area facts, so it is looked at only once the identity is
    // known to be an ATA block.
    case IdentifiedBy::ata: return disk.hidden.nvme ? "nvme" : "ata";
    case IdentifiedBy::inquiry: return "inquiry";
    default: return "none";
    }
}

}

// Uses nothing of the session itself, so the caller must still set the kind, method, result and
// times. The names must already be complete, since the report's hash and the file names are copied
// from them.
SessionRecord record_basics(const DiskFacts& disk, const DocumentNames& names)
{
    SessionRecord r;
    r.id = names.id;
    r.program = "velqor";
    r.version = program_version;
    r.port_version = port_version;

    r.host_name = host_name();
    HostIdentity h = host_identity();
    r.host_maker = h.maker;
    r.host_model = h.model;
    r.host_serial = h.serial;
    r.organisation = config_value("organisation");
    r.location = config_value("location");
    r.operator_name = config_value("operator");
    r.customer = config_value("customer");

    r.bios_drive = bios_drive_name(disk.bios_drive);
    r.disk_path = disk.location;
    r.identified_by = identified_by(disk);
    r.model = identity_value(disk.identity.model);
    r.serial = identity_value(disk.identity.serial);
    r.firmware = identity_value(disk.identity.firmware);
    r.sectors = disk.summary.total_sectors;
    // Widened before multiplying, so the product is 64-bit: a factor of 8 gives 4096 bytes.
    r.sector_size = uint64_t(512) * uint64_t(disk.summary.sector_factor);
    // Counts whole sectors only; bytes left over at the end of an image are kept apart in
    // tail_bytes.
    r.bytes = r.sectors * r.sector_size;
    r.tail_bytes = disk.tail_bytes;

    r.nist_revision = nist_revision;
    r.report_file = names.report_file;
    r.report_sha256 = names.report_sha256;
    r.certificate_file = names.certificate_file;
    return r;
}

SessionRecord session_record(const SessionFacts& f, const DocumentNames& names)
{
    const DiskFacts& disk = f.destination;
    SessionRecord r = record_basics(disk, names);
    // The method is dereferenced for a firmware erase as well, so f.method must point to a method
    // even when its name and patterns are not used.
    const Method& m = *f.method;
    // firmware.chosen decides the kind, method, technique and patterns alike, so these fields must
    // change together. A firmware erase leaves the patterns empty.
    r.kind = f.firmware.chosen ? "firmware_erase" : "wipe";
    r.method = f.firmware.chosen ? "Firmware erase" : m.name;
    r.standard = method_text(f);
    r.technique = f.firmware.chosen ? "firmware_erase" : "overwrite";
    r.patterns = f.firmware.chosen ? "" : method_patterns(m);
    PassCounts passes = pass_counts(f);
    // The method's passes and the read-back are kept as separate figures, as the report's method
    // lines do.
    r.passes_planned = passes.method_planned;
    r.passes_done = passes.method_done;
    r.read_back_planned = passes.read_back_planned;
    r.read_back_done = passes.read_back_done;
    r.switches = session_switches(f);
    r.verification = verification_kind(f);
    r.verification_text = verification_text(f);
    r.sectors_differed = sectors_differed(f);
    Coverage reached = session_coverage(f);
    r.stopped_in_pass = reached.stopped_in_pass;
    // Tells whether a sector was reached at all; read it before the two LBA fields, as sector 0 is
    // also a valid address.
    r.reached = reached.any;
    r.first_lba = reached.first_lba;
    r.last_lba = reached.last_lba;
    r.sectors_written = sectors_reached(f);

    r.start = iso_time(f.started_at);
    r.end = iso_time(f.ended_at);
    r.elapsed_seconds = f.elapsed;
    r.bytes_written = bytes_written(f);
    r.average_mb_per_s = average_mb_per_s(f);

    VerdictText verdict = session_verdict(f);
    r.verdict = verdict.word;
    r.verdict_detail = verdict.detail;
    r.result = result_text(f);
    // Three different figures: the failures counted, the entries kept in the list, which may be
    // fewer, and the failed sectors with repeats taken out.
    r.failures_counted = f.failure_count;
    r.failures_listed = f.failures.size();
    r.failed_sectors = distinct_failed_sectors(f);
    // Write and verify failures go into separate range lists, so a reader can tell a sector that
    // refused the write from one that read back wrong.
    r.write_failures = record_ranges(failed_ranges(f, failure_write));
    r.verify_failures = record_ranges(failed_ranges(f, failure_verify));

    r.hidden_area = hidden_area_state(disk);
    r.hidden_asked = hidden_area_asked(disk);
    r.hidden_area_text = hidden_area_statement(disk);
    r.hidden_sectors = hidden_sectors(disk.hidden);
    r.hidden_kinds = hidden_kind_codes(disk.hidden);

    r.nist_purpose = "sanitization";
    // The category and its reason come from one call, so the two cannot disagree.
    Category category = session_category(f);
    r.nist_category = category.name;
    r.nist_category_reason = category.reason;
    return r;
}
