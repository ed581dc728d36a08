/*
 * Turns the outcome of a verification or a copy into a verdict, a certificate and a
 * machine-readable record, and places the last two with the report text as one set. Certificate
 * and record both take their verdict from tool_verdict on the same ToolOutcome, so the two agree.
 * The mirror flag picks the wording, the program name and the disk that leads: the source for a
 * verification, the destination for a copy's record and file names. save_tool_documents drives the
 * rest, since the names must exist before either document can be built.
 */
#include "report/tool_documents.h"

#include "platform/documents.h"
#include "report/session_documents.h"
#include "report/session_record.h"
#include "platform/version.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

// Both ends go over unchanged and both are inclusive, so a lone sector 5 stays {5, 5}. The list's
// count is not carried along.
std::vector<RecordRange> record_ranges(const SectorRanges& list)
{
    std::vector<RecordRange> out;
    for (const SectorRange& r : list.ranges) out.push_back({r.first, r.last});
    return out;
}

// The differing and unreadable counts stand even at zero, and a copy adds its failed writes. A
// copy with counts 1, 0 and 2 reads "1 sector differs, 0 unreadable, 2 could not be written".
std::string found_text(const ToolOutcome& o)
{
    std::string text = number(o.differ.count) + (o.differ.count == 1 ? " sector differs, " : " sectors differ, ") +
                       number(o.unreadable.count) + " unreadable";
    if (o.mirror) text += ", " + number(o.write_failed.count) + " could not be written";
    return text;
}

}

// The order of the tests decides the verdict: a stop outranks faults, and faults outrank a short
// count. A stopped run that found differences is INCOMPLETE, with the counts still in its detail;
// a full run with one unreadable sector is DIFFERS.
VerdictText tool_verdict(const ToolOutcome& o)
{
    std::string counted = number(o.sectors_checked) + " of " + number(o.sectors_planned) + " sectors " +
                          (o.mirror ? "copied" : "checked") + (o.sample ? " (a sample)" : "");
    if (o.stopped) return {verdict_incomplete, "INCOMPLETE", "stopped: " + counted + "; " + found_text(o)};
    bool faults = o.differ.count || o.unreadable.count || o.write_failed.count || o.sizes_differ;
    std::string tail = o.tail_bytes ? "; " + tail_words(o.tail_bytes) : "";
    if (faults)
        return {verdict_failed, "DIFFERS",
                counted + "; " + found_text(o) + (o.sizes_differ ? "; the two disks differ in size" : "") + tail};
    // Nothing read is nothing shown to match, and bytes no sector request
    // reaches are not shown either.
    if (o.sectors_checked == 0 || o.sectors_checked < o.sectors_planned || o.tail_bytes)
        return {verdict_incomplete, "INCOMPLETE", counted + "; " + found_text(o) + tail};
    // Reached only when at least one sector was checked, none planned was missed, no fault was
    // found and no tail is left, so the detail needs no tail words. verdict_erased serves as the
    // success value that the certificate's tone is taken from.
    return {verdict_erased, o.mirror ? "EXACT" : "MATCH", counted + "; " + found_text(o)};
}

// Changes A to Z only, whatever the locale, so "MATCH" gives "match".
std::string verdict_line_word(const VerdictText& v)
{
    std::string word = v.word;
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return word;
}

Certificate tool_certificate(const SessionFacts& f, const ToolOutcome& o, const DocumentNames& names)
{
    Certificate c;
    c.title = o.mirror ? "Certificate of Disk Copy" : "Certificate of Verification";
    VerdictText verdict = tool_verdict(o);
    c.verdict = verdict.word;
    c.verdict_tone = verdict_tone(verdict.verdict);
    c.verdict_detail = verdict.detail;
    c.id = names.id;

    c.sections.push_back(files_section(names));
    // tool_record spells the same two program names by the same test; a change here belongs there
    // too.
    const char* program = o.mirror ? "velqor-copy" : "velqor-verify";
    c.sections.push_back(session_section(f, o.mirror ? "the copy and its comparison" : "the reading", program));
    c.sections.push_back(organisation_section());
    if (o.mirror) {
        c.sections.push_back(disk_section(f.source, "Source disk"));
        c.sections.push_back(disk_section(f.destination, "Target disk"));
    } else {
        c.sections.push_back(disk_section(f.source, "Disk verified"));
    }

    CertificateSection done{o.mirror ? "Copy" : "Verification", {}, {}, 0};
    if (!o.mirror)
        done.lines.push_back({"Purpose", std::string("verification of sanitization per ") + nist_revision +
                                             "; no sanitization category is claimed by it"});
    done.lines.push_back({o.mirror ? "Copied" : "Checked", o.checked});
    if (o.sample) done.lines.push_back({"Sample seed", number(o.seed), true});
    done.lines.push_back({o.mirror ? "Compared" : "Against", o.against});
    done.lines.push_back({"How", o.how});
    done.lines.push_back({"Found", found_text(o)});
    c.sections.push_back(done);

    // A range list gets its section only when its count is above zero; the "Found" line above has
    // already stated the zeros.
    if (o.differ.count) c.sections.push_back(ranges_section(o.differ.ranges, "Sectors that differ", names));
    if (o.unreadable.count)
        c.sections.push_back(ranges_section(o.unreadable.ranges,
                                            o.mirror ? "Source sectors unreadable, written as zeros"
                                                     : "Sectors that could not be read",
                                            names));
    if (o.write_failed.count)
        c.sections.push_back(ranges_section(o.write_failed.ranges, "Target sectors that could not be written", names));

    c.signers = {"Operator", "Witness"};
    set_footers(c, version_line(program) + "  \u00b7  certificate " + names.id, names);
    return c;
}

// For a copy the main disk fields describe the target and the source_ fields the disk it was read
// from. A verification has one disk, the source, and leaves the source_ fields as record_basics
// set them.
SessionRecord tool_record(const SessionFacts& f, const ToolOutcome& o, const DocumentNames& names)
{
    SessionRecord r = record_basics(o.mirror ? f.destination : f.source, names);
    r.kind = o.mirror ? "mirror" : "verification";
    r.program = o.mirror ? "velqor-copy" : "velqor-verify";
    if (o.mirror) {
        // Sent through record_basics so that the source's fields are derived exactly as the
        // target's are; only the disk fields copied below are kept from it.
        SessionRecord source = record_basics(f.source, names);
        r.source_bios_drive = source.bios_drive;
        r.source_path = source.disk_path;
        r.source_identified_by = source.identified_by;
        r.source_model = source.model;
        r.source_serial = source.serial;
        r.source_firmware = source.firmware;
        r.source_sectors = source.sectors;
        r.source_sector_size = source.sector_size;
        r.source_bytes = source.bytes;
        r.source_tail_bytes = source.tail_bytes;
    }
    // A check or a copy claims no category of its own.
    r.nist_purpose = o.mirror ? "none" : "verification_of_sanitization";
    r.nist_category_reason = o.mirror ? "a copy sanitizes nothing" : "a verification sanitizes nothing: it checks";
    r.checked = o.checked;
    r.against = o.against;
    r.how = o.how;
    r.sample = o.sample;
    r.seed = o.seed;
    r.sectors_checked = o.sectors_checked;
    r.sectors_planned = o.sectors_planned;
    r.start = iso_time(f.started_at);
    r.end = iso_time(f.ended_at);
    r.elapsed_seconds = f.elapsed;
    VerdictText verdict = tool_verdict(o);
    r.verdict = verdict.word;
    r.verdict_detail = verdict.detail;
    r.result = verdict.detail;
    r.differing = record_ranges(o.differ);
    r.unreadable = record_ranges(o.unreadable);
    r.write_failures = record_ranges(o.write_failed);
    return r;
}

bool save_tool_documents(const SessionFacts& f, const ToolOutcome& o, const std::string& report_text)
{
    const DiskFacts& disk = o.mirror ? f.destination : f.source;
    // Each round asks for names afresh and rebuilds both documents, because the certificate
    // carries names.id in its text. Only a taken name leads to another round; any other failure
    // ends the work at once.
    for (int attempt = 0; attempt < document_name_tries; ++attempt) {
        std::string stem;
        DocumentNames names;
        if (!name_session_documents(o.mirror ? "MIRROR" : "VERIFY", f, disk, report_text, stem, names)) return false;
        SessionDocuments d{stem, tool_certificate(f, o, names), report_text, tool_record(f, o, names)};
        bool taken = false;
        if (place_session_documents(d, taken)) return true;
        if (!taken) return false;
    }
    // Every try found its name taken.
    return false;
}
