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

const char* identified_by(IdentifiedBy by)
{
    switch (by) {
    case IdentifiedBy::ata: return "ata";
    case IdentifiedBy::inquiry: return "inquiry";
    default: return "none";
    }
}

}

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
    r.identified_by = identified_by(disk.identity.by);
    r.model = identity_value(disk.identity.model);
    r.serial = identity_value(disk.identity.serial);
    r.firmware = identity_value(disk.identity.firmware);
    r.sectors = disk.summary.total_sectors;
    r.sector_size = uint64_t(512) * uint64_t(disk.summary.sector_factor);
    r.bytes = r.sectors * r.sector_size;
    r.tail_bytes = disk.tail_bytes;

    r.report_file = names.report_file;
    r.report_sha256 = names.report_sha256;
    r.certificate_file = names.certificate_file;
    return r;
}

SessionRecord session_record(const SessionFacts& f, const DocumentNames& names)
{
    const DiskFacts& disk = f.destination;
    SessionRecord r = record_basics(disk, names);
    const Method& m = *f.method;
    r.method = f.firmware.chosen ? "Firmware erase" : m.name;
    r.standard = method_text(f);
    r.technique = f.firmware.chosen ? "firmware erase" : "overwrite";
    r.patterns = f.firmware.chosen ? "" : method_patterns(m);
    r.passes_planned = f.passes_planned;
    r.passes_done = f.passes_done;
    r.switches = session_switches(f);
    r.verification = verification_kind(f);
    r.verification_text = verification_text(f);
    r.sectors_differed = sectors_differed(f);
    r.first_lba = f.destination_start;
    r.last_lba = f.destination_finish > f.destination_start ? f.destination_finish - 1 : f.destination_start;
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
    r.failures_counted = f.failure_count;
    r.failed_sectors = distinct_failed_sectors(f);
    r.write_failures = record_ranges(failed_ranges(f, failure_write));
    r.verify_failures = record_ranges(failed_ranges(f, failure_verify));

    r.hidden_area = hidden_area_state(disk);
    r.hidden_area_text = hidden_area_statement(disk);
    r.hidden_sectors = hidden_sectors(disk.hidden);
    r.hidden_kinds = hidden_kind(disk.hidden);

    r.nist_revision = nist_revision;
    r.nist_category = nist_category(f);
    return r;
}
