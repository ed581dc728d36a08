#include "report/tool_report.h"

#include "drive/drive_record.h"
#include "drive/identify.h"
#include "report/report_text.h"
#include "session/session_facts.h"

namespace {

// A disk probed into its record and its start-up summary, as the survey
// does for the destruction program.
void probe_for_report(uint8_t drive, DriveRecord& r)
{
    int index = drive - 0x80;
    probe_drive(r, index);
    attach_identify(r);
    if (index < 0 || index >= max_drives) return;
    DriveSummary& d = drive_table[index];
    d.cylinders = r.access_mode == -1 ? 0 : int64_t(r.cylinders);
    d.heads = r.heads;
    d.sectors_per_track = r.sectors_per_track;
    d.total_sectors = record_total_sectors(r);
    d.sector_factor = r.sector_factor;
}

}

void clear_report_failures() { session.errors.error_count = 0; }

void add_report_failure(uint64_t lba, bool source_side, FailureKind kind)
{
    ErrorList& e = session.errors;
    if (e.error_count < uint64_t(max_errors)) {
        // The list's convention: a source sector above 0, a destination
        // sector negated.
        e.error_sectors[e.error_count] = source_side ? int64_t(lba) : -int64_t(lba);
        e.error_kinds[e.error_count] = kind;
    }
    ++e.error_count;
}

void add_report_failures(const SectorRanges& list, bool source_side, FailureKind kind)
{
    for (const SectorRange& r : list.ranges) {
        uint64_t s = r.first;
        // Past the list's end only the count goes on.
        for (; s <= r.last && session.errors.error_count < uint64_t(max_errors); ++s) add_report_failure(s, source_side, kind);
        session.errors.error_count += r.last + 1 - s;
    }
}

ToolReportResult write_tool_report(const char* mode, uint8_t source, uint8_t destination, uint64_t finish,
                                   int64_t elapsed, const std::string& program_path, const ToolOutcome& outcome,
                                   std::string& path)
{
    const ReportKind* kind = report_kind_for(mode);
    if (!kind || program_path.empty()) return tool_report_failed;
    identify_all_drives();
    DriveRecord source_record{}, destination_record{};
    if (source) probe_for_report(source, source_record);
    if (destination) probe_for_report(destination, destination_record);
    session.program_path = program_path;
    session.source_start = 0;
    session.destination_start = 0;
    session.current_sector = finish;
    SessionFacts facts = gather_session_facts(source_record, destination_record, report_disks(*kind));
    facts.elapsed = elapsed;
    std::string text = session_report_text(*kind, facts);
    path = report_path(program_path, kind->file_name);
    if (!put_file(path, text)) return tool_report_failed;
    return save_tool_documents(facts, outcome, text) ? tool_report_written : tool_documents_failed;
}
