/*
 * Lays a session's facts out as titled sections of labelled lines and puts a verdict, signers and
 * footers around them. session_certificate drives it: it takes its statements and numbers from the
 * evidence functions, adds the shared sections in page order and sets the footers last. The small
 * helpers at the top keep long values short and put words where a value is empty. The file names,
 * id and report hash come in ready made through DocumentNames, so they must be settled before a
 * certificate is built.
 */
#include "report/certificate.h"

#include <cstdio>

#include "platform/documents.h"
#include "platform/host.h"
#include "platform/version.h"
#include "report/evidence.h"
#include "report/firmware_text.h"
#include "report/report_text.h"
#include "session/firmware_actions.h"
#include "session/clock.h"

namespace {

// Longer values (a path, an identity) would crowd the page.
constexpr size_t value_limit = 96;

std::string number(uint64_t n) { return std::to_string(n); }

// Where a cut to at most `limit` bytes of `value` falls: at the last blank
// within it when there is one, never inside a UTF-8 character.
size_t cut_point(const std::string& value, size_t limit)
{
    // The search starts at index `limit` itself, so a blank just after the first `limit` bytes
    // counts too. A blank in the first half is ignored, since it would throw away too much: with a
    // limit of 96, one at 90 cuts there, one at 40 leaves the cut at 96. The value must be longer
    // than the limit, because the loop below reads the byte at the cut and steps back while it
    // continues a character.
    size_t blank = value.rfind(' ', limit);
    size_t at = blank != std::string::npos && blank > limit / 2 ? blank : limit;
    while (at > 0 && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The value, cut to the limit at a word with the count of what was left out.
std::string cut(const std::string& value)
{
    if (value.size() <= value_limit) return value;
    size_t at = cut_point(value, value_limit);
    // The note comes on top of the limit. A value of 120 bytes without a blank or a multi-byte
    // character is cut at 96 and ends in "(and 24 more bytes)".
    return value.substr(0, at) + "\u2026 (and " + number(value.size() - at) + " more bytes)";
}

// A path cut in its directories, so that the file name stays whole.
std::string cut_path(const std::string& path)
{
    if (path.size() <= value_limit) return path;
    size_t slash = path.rfind('/');
    // The name keeps its leading slash. A path with no slash is all name, so it is too long for
    // the next test and is cut like any other value.
    std::string name = slash == std::string::npos ? path : path.substr(slash);
    // A name over 80 bytes would leave hardly any room for directories, so the path is then cut
    // from its end and the name may be shortened.
    if (name.size() + 16 > value_limit) return cut(path);
    // A name of 9 bytes with its slash leaves 86 for the directories. As the path is over 96
    // bytes, this head ends before the name begins and the two cannot overlap.
    size_t at = cut_point(path, value_limit - name.size() - 1);
    size_t dir = path.rfind('/', at);
    // Goes back to a whole directory. When the only slash found is the leading one, the cut stays
    // inside the first directory's name rather than leaving nothing of it.
    if (dir != std::string::npos && dir > 0) at = dir;
    return path.substr(0, at) + "/\u2026" + name;
}

std::string or_undefined(const std::string& value) { return value.empty() ? "(Not defined)" : cut(value); }

// A blank line to fill in by hand where the configuration gives nothing.
std::string or_blank(const std::string& value)
{
    return value.empty() ? "______________________________________" : cut(value);
}

std::string host_machine()
{
    HostIdentity h = host_identity();
    // Parts that are empty are skipped along with their separators: a host that gives just a
    // serial reads "serial 123", one with a model too reads "M1, serial 123".
    std::string text = h.maker;
    if (!h.model.empty()) text += (text.empty() ? "" : " ") + h.model;
    if (!h.serial.empty()) text += (text.empty() ? "serial " : ", serial ") + h.serial;
    return text.empty() ? "(not readable)" : cut(text);
}

std::string joined(const std::vector<std::string>& items, const char* between)
{
    std::string text;
    for (const std::string& s : items) text += (text.empty() ? "" : between) + s;
    return text;
}

std::string rate_text(const SessionFacts& f)
{
    double rate = average_mb_per_s(f);
    // A negative rate is the signal of average_mb_per_s that there was no time to divide by, not a
    // speed.
    if (rate < 0) return "not measured (the passes took under a second)";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB/s", rate);
    return text;
}

// "2048 of 2048 sectors written, LBA 0 to 2047"; a stopped session names
// the pass it stopped in and the sectors that pass went over.
std::string coverage_text(const SessionFacts& f, uint64_t total)
{
    // The count leaves out failed writes while the LBA range does not, so the two can differ: two
    // failed writes give "2046 of 2048 sectors written, LBA 0 to 2047".
    std::string text = number(sectors_reached(f)) + " of " + number(total) + " sectors written";
    Coverage c = session_coverage(f);
    if (c.stopped_in_pass) {
        text += "; stopped in pass " + number(uint64_t(c.stopped_in_pass)) + ", which ";
        return text + (c.any ? "went over LBA " + number(c.first_lba) + " to " + number(c.last_lba)
                             : "reached no sector");
    }
    return c.any ? text + ", LBA " + number(c.first_lba) + " to " + number(c.last_lba) : text;
}

CertificateSection failure_section(const SessionFacts& f, FailureKind kind, const char* heading,
                                   const DocumentNames& names)
{
    return ranges_section(failed_ranges(f, kind), heading, names);
}

}

// The report's hash is printed on the page, so the report must not change once this section is
// made.
CertificateSection files_section(const DocumentNames& names)
{
    return {"Certificate",
            {{"Certificate id", names.id, true},
             {"Report", names.report_file},
             {"SHA-256 of the report", names.report_sha256, true},
             {"Record", names.record_file}},
            {},
            0};
}

CertificateSection session_section(const SessionFacts& f, const char* duration_note, const char* program)
{
    // The host's name and machine are asked for here, while the section is built; the times come
    // from the facts.
    std::string host = host_name();
    return {"Session",
            {{"Started", iso_time(f.started_at)},
             {"Ended", iso_time(f.ended_at)},
             {"Duration", format_duration(f.elapsed) + " (" + duration_note + ")"},
             {"Host", host.empty() ? "(unknown)" : cut(host)},
             {"Host machine", host_machine()},
             {"Program", version_line(program)}},
            {},
            0};
}

CertificateSection organisation_section()
{
    return {"Organisation",
            {{"Organisation", or_blank(config_value("organisation"))},
             {"Location", or_blank(config_value("location"))},
             {"Operator", or_blank(config_value("operator"))},
             {"Customer", or_blank(config_value("customer"))}},
            {},
            0};
}

CertificateSection disk_section(const DiskFacts& disk, const char* heading)
{
    const DriveSummary& summary = disk.summary;
    char size[32];
    std::snprintf(size, sizeof size, "%.2f GB", size_gb(summary.total_sectors, summary.sector_factor));
    // The sector factor counts units of 512 bytes: a factor of 8 prints "sectors of 4096 bytes".
    // It is made unsigned before it is widened, so that no sign is carried into the product.
    CertificateSection drive{heading,
                             {{"BIOS disk", bios_drive_name(disk.bios_drive)},
                              {"Model", or_undefined(identity_value(disk.identity.model))},
                              {"Serial number", or_undefined(identity_value(disk.identity.serial))},
                              {"Firmware", or_undefined(identity_value(disk.identity.firmware))},
                              {"Capacity", number(summary.total_sectors) + " sectors of " +
                                               number(uint64_t(512) * uint16_t(summary.sector_factor)) +
                                               " bytes (" + size + ")"}},
                             {},
                             0};
    if (!disk.location.empty()) drive.lines.push_back({"Device or image", cut_path(disk.location)});
    if (disk.tail_bytes)
        drive.lines.push_back({"Past the last sector", number(disk.tail_bytes) + " bytes of the image, less than a sector: "
                                                         "no sector request reaches them"});
    return drive;
}

CertificateSection ranges_section(const std::vector<SectorRange>& ranges, const char* heading,
                                  const DocumentNames& names)
{
    // The last member holds the number of ranges, next to the items themselves. The ranges 100 to
    // 102 and 5000 read "4, in 2 ranges by LBA".
    CertificateSection s{heading, {}, {}, ranges.size()};
    s.lines.push_back({"Distinct sectors", number(range_sectors(ranges)) + ", in " + number(ranges.size()) +
                                               (ranges.size() == 1 ? " range" : " ranges") + " by LBA; every one in " +
                                               names.record_file});
    for (const SectorRange& r : ranges) s.items.push_back(range_text(r));
    return s;
}

Certificate session_certificate(const SessionFacts& f, const DocumentNames& names)
{
    const DiskFacts& disk = f.destination;
    const DriveSummary& summary = disk.summary;

    Certificate c;
    c.title = "Certificate of Data Destruction";
    VerdictText verdict = session_verdict(f);
    c.verdict = verdict.word;
    c.verdict_tone = verdict_tone(verdict.verdict);
    c.verdict_detail = verdict.detail;
    c.id = names.id;

    c.sections.push_back(files_section(names));
    c.sections.push_back(session_section(f, "the passes, questions left out"));
    c.sections.push_back(organisation_section());
    c.sections.push_back(disk_section(disk, "Disk"));

    std::vector<std::string> switches = session_switches(f);
    // The lines appear in the order they are added, and the section is copied into the certificate
    // at the end, so a new line must go in before that push_back.
    CertificateSection done{"Sanitization",
                            {{"Category", category_line(f)},
                             {"Technique", technique_text(f)},
                             {"Method", method_text(f)}},
                            {},
                            0};
    const bool firmware = f.firmware.chosen;
    // Looked up for an overwrite as well, but its fields are read only under `firmware`.
    const FirmwareActionInfo& action = firmware_action_info(FirmwareAction(f.firmware.action));
    if (firmware) {
        done.lines.push_back({"Action", action.name});
        std::string password = firmware_password_text();
        if (!password.empty()) done.lines.push_back({"Security password", password});
        done.lines.push_back({"Firmware erase", firmware_erase_text()});
    }
    // The read-back is told apart from the method's own passes. Four passes planned, one of them a
    // compare, and all done read "3 of 3 done; the read-back (/V) done".
    PassCounts passes = pass_counts(f);
    std::string passes_line = number(uint64_t(passes.method_done)) + " of " + number(uint64_t(passes.method_planned)) + " done";
    const char* read_back = firmware ? "; the read-back after the erase " : "; the read-back (/V) ";
    if (passes.read_back_planned) passes_line += read_back + std::string(passes.read_back_done ? "done" : "not done");
    done.lines.push_back({"Passes", passes_line});
    done.lines.push_back({"Switches", switches.empty() ? "none" : joined(switches, " ")});
    done.lines.push_back({"Verification", verification_text(f)});
    if (firmware) {
        done.lines.push_back({"Coverage", number(sectors_reached(f)) + " of " + number(summary.total_sectors) +
                                              " sectors erased by the disk's firmware"});
        // The program itself sent no data in a firmware erase, so neither a byte count nor a rate
        // is given.
        done.lines.push_back({"Bytes written", "none: the disk's firmware erased it"});
    } else {
        done.lines.push_back({"Coverage", coverage_text(f, summary.total_sectors)});
        done.lines.push_back({"Bytes written", number(bytes_written(f)) + " over all passes, " + rate_text(f)});
    }
    done.lines.push_back({"Hidden area", hidden_area_statement(disk)});
    if (firmware && hidden_sectors(disk.hidden)) done.lines.push_back({"Hidden area and the action", action.hidden_area});
    done.lines.push_back({"Result", result_text(f)});
    c.sections.push_back(done);

    // The failure sections exist only when there is something to list; a session without failures
    // has neither heading. A sector that failed both ways is listed in both.
    if (!failed_ranges(f, failure_write).empty())
        c.sections.push_back(failure_section(f, failure_write, "Sectors that could not be written", names));
    if (!failed_ranges(f, failure_verify).empty())
        c.sections.push_back(failure_section(f, failure_verify, "Sectors that failed verification", names));

    c.signers = {"Operator", "Witness"};
    set_footers(c, version_line() + "  \u00b7  certificate " + names.id, names);
    return c;
}

void set_footers(Certificate& c, const std::string& base, const DocumentNames& names)
{
    // The unsigned footer is set in every case. The signed one is filled in beside it only when
    // there is both a key fingerprint and a signature file name, since its text names both.
    c.footer = base + "  \u00b7  not signed";
    std::string fingerprint = signing_fingerprint();
    if (!fingerprint.empty() && !names.signature_file.empty())
        c.footer_signed = base + "  \u00b7  signed\nSigned with the key " + fingerprint + ": " +
                          names.signature_file + " covers this page, its report and its record.";
}
