#include "report/tool_report.h"

#include "drive/drive_record.h"
#include "drive/identify.h"
#include "report/report_text.h"
#include "session/drive_survey.h"
#include "session/session_facts.h"

namespace {

// A disk probed into its record and its start-up summary, as the survey
// does for the full-screen programs.
void probe_for_report(uint8_t drive, DriveRecord& r)
{
    int index = drive - 0x80;
    probe_drive(r, index);
    attach_identify(r);
    if (index >= 0 && index < max_drives) fill_drive_summary(drive_table[index], r);
}

// One list of failed sectors, walked sector by sector.
struct FailureWalk {
    const SectorRanges* list;
    bool source_side;
    FailureKind kind;
    size_t range = 0;
    uint64_t next = 0;
};

bool walk_done(const FailureWalk& w) { return w.range >= w.list->ranges.size(); }

void walk_step(FailureWalk& w)
{
    if (w.next < w.list->ranges[w.range].last) {
        ++w.next;
    } else if (++w.range < w.list->ranges.size()) {
        w.next = w.list->ranges[w.range].first;
    }
}

void add_failure(uint64_t lba, bool source_side, FailureKind kind)
{
    ErrorList& e = session.errors;
    // A source sector stands above 0, a destination one negated; the kind
    // tells a source's sector 0 from the destination's.
    e.error_sectors[e.error_count] = source_side ? int64_t(lba) : -int64_t(lba);
    e.error_kinds[e.error_count] = kind;
    ++e.error_count;
}

}

void set_report_failures(const ToolOutcome& outcome)
{
    // At one sector, the source's failure before the target's.
    FailureWalk walks[3] = {
        {&outcome.unreadable, true, failure_read},
        {&outcome.write_failed, false, failure_write},
        {&outcome.differ, false, failure_verify},
    };
    // A verification has one disk: what differs is its failure too.
    if (!outcome.mirror) walks[2] = {&outcome.differ, true, failure_read};
    uint64_t all = 0;
    for (FailureWalk& w : walks) {
        all += w.list->count;
        if (!walk_done(w)) w.next = w.list->ranges[0].first;
    }
    ErrorList& e = session.errors;
    e.error_count = 0;
    while (e.error_count < uint64_t(max_errors)) {
        FailureWalk* low = nullptr;
        for (FailureWalk& w : walks)
            if (!walk_done(w) && (!low || w.next < low->next)) low = &w;
        if (!low) break;
        add_failure(low->next, low->source_side, low->kind);
        walk_step(*low);
    }
    // Past the list's end only the count goes on.
    if (all > e.error_count) e.error_count = all;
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
    set_report_failures(outcome);
    SessionFacts facts = gather_session_facts(source_record, destination_record, report_disks(*kind));
    facts.copy_compared = outcome.mirror && outcome.compared;
    facts.elapsed = elapsed;
    std::string text = session_report_text(*kind, facts);
    path = report_path(program_path, kind->file_name);
    if (!put_file(path, text)) return tool_report_failed;
    return save_tool_documents(facts, outcome, text) ? tool_report_written : tool_documents_failed;
}
