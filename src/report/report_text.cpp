/*
 * Builds the plain-text report as one string from a SessionFacts snapshot, and holds the helpers
 * that choose its kind, path and disks. session_report_text runs the sections in a fixed order:
 * heading, date, disk sections, elapsed time, method or firmware lines, then the errors. They
 * append through put, which turns line feeds into CR LF. The firmware phrases are the exception to
 * the snapshot, since they are read from the global session. Saving is left to the callers, with
 * put_file as a helper that writes a text whole or not at all.
 */
#include "report/report_text.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "platform/dos.h"
#include "report/evidence.h"
#include "report/firmware_text.h"
#include "session/firmware_actions.h"
#include "session/beside_program.h"
#include "session/clock.h"
#include "session/method_table.h"
#include "session/session.h"

namespace {

// These three objects are the only kinds report_kind_for hands out, and is_wipe_report knows the
// wipe by its address. The two flags say whether the source and the destination get a section; the
// mirror alone has both.
const ReportKind verify_kind{"VERIFY.RPT", "Verify", true, false};
const ReportKind wipe_kind{"WIPE.RPT", "Wipe", false, true};
const ReportKind mirror_kind{"MIRROR.RPT", "Mirror", true, true};

// A text field up to its first zero byte; a field that starts with one
// holds nothing.
std::string field_text(const std::string& field)
{
    // With no zero byte find gives npos, and substr then keeps the whole field.
    size_t end = field.find('\0');
    if (end == 0) return not_defined_text;
    return field.substr(0, end);
}

// Appends one printf-formatted piece; "\n" in the format becomes CR LF, as
// DOS text mode wrote it.
__attribute__((format(printf, 2, 3))) void put(std::string& out, const char* format, ...)
{
    // One call adds at most 255 formatted characters, counted before the carriage returns; the
    // rest of a longer piece is cut. Long lines are therefore built from several calls.
    char piece[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, which can exceed the buffer, so
    // it is capped before the loop reads piece.
    size_t length = size_t(n) < sizeof piece ? size_t(n) : sizeof piece - 1;
    for (size_t i = 0; i < length; ++i) {
        if (piece[i] == '\n') out += '\r';
        out += piece[i];
    }
}

// Whole cylinders of `total` under a geometry, however many; 0 where the
// geometry has no heads or no sectors, rather than a division by zero.
uint64_t whole_cylinders(uint64_t total, unsigned heads, unsigned sectors)
{
    if (heads == 0 || sectors == 0) return 0;
    // Both divisions round down: 1000000 sectors with 16 heads and 63 sectors give 62500, then 992
    // cylinders.
    return total / heads / sectors;
}

void parameter_line(std::string& out, uint64_t cylinders, unsigned heads, unsigned sectors, uint64_t total,
                    int16_t sector_factor)
{
    put(out, "Cylinders: %-6" PRIu64 " ", cylinders);
    put(out, "Heads: %-3u ", heads);
    put(out, "Sectors: %-2u ", sectors);
    put(out, "Total: %-9" PRIu64 " ", total);
    put(out, "Size: %.2fGB\n", size_gb(total, sector_factor));
}

void drive_section(std::string& out, const SessionFacts& f, bool destination)
{
    const DiskFacts& r = destination ? f.destination : f.source;
    // Subtracting 0x50 turns the drive number's low digit into its character: 81h becomes 31h,
    // which is '1', and the line reads 81h. This holds for drives 80h to 89h.
    put(out, destination ? "The Destination Drive 8%ch\n" : "The Source Drive 8%ch\n", char(r.bios_drive - 0x50));
    put(out, "Model Number     : %s\n", identity_text(r, r.identity.model).c_str());
    put(out, "Serial Number    : %s\n", identity_text(r, r.identity.serial).c_str());
    put(out, "Firmware Revision: %s\n\n", identity_text(r, r.identity.firmware).c_str());

    unsigned bios_heads = r.bios_heads;
    unsigned bios_sectors = r.bios_sectors;
    unsigned heads = uint16_t(r.summary.heads);
    unsigned sectors = uint16_t(r.summary.sectors_per_track);
    // A summary without heads has no geometry of its own, so heads and sectors are both taken from
    // the BIOS values, never one from each.
    if (r.summary.heads == 0) {
        heads = bios_heads;
        sectors = bios_sectors;
    }
    uint64_t total = r.summary.total_sectors;
    put(out, "Disk Parameters:\n");
    parameter_line(out, whole_cylinders(total, heads, sectors), heads, sectors, total, r.summary.sector_factor);

    // This total counts whole cylinders only, so it can be smaller than the one above: 1000000
    // sectors with 255 heads and 63 sectors give 62 cylinders and 996030 sectors.
    uint64_t lba_cylinders = whole_cylinders(total, bios_heads, bios_sectors);
    uint64_t lba_total = lba_cylinders * bios_heads * bios_sectors;
    put(out, "LBA Parameters:\n");
    parameter_line(out, lba_cylinders, bios_heads, bios_sectors, lba_total, r.summary.sector_factor);
    // Only the wiped disk's section tells what its passes cannot reach.
    if (destination) {
        std::string hidden = hidden_area_text(r.hidden);
        if (!hidden.empty()) put(out, "Hidden area      : %s\n", hidden.c_str());
    }
    put(out, "\n");

    uint64_t start = destination ? f.destination_start : f.source_start;
    // Positions are converted with the disk's heads and sectors_per_track fields, not with the
    // summary or BIOS geometry printed above.
    Chs c = lba_to_chs(start, r.heads, r.sectors_per_track);
    put(out, "Starting Position:\n");
    put(out, "LBA: %" PRIu64 ", Cyl:%u, Hd:%u, Sec:%u\n\n", start, c.cylinder, c.head, c.sector);

    put(out, "Finishing Position:\n");
    uint64_t finish = report_finish(f, destination);
    c = lba_to_chs(finish, r.heads, r.sectors_per_track);
    // The destination's format has a blank before the comma after the head, the source's has none.
    // Anything that compares reports byte for byte depends on that.
    put(out, destination ? "LBA: %" PRIu64 ", Cyl:%u, Hd:%u , Sec:%u\n\n" : "LBA: %" PRIu64 ", Cyl:%u, Hd:%u, Sec:%u\n\n",
        finish, c.cylinder, c.head, c.sector);
}

void error_table(std::string& out, const SessionFacts& f)
{
    // failure_count is the full number of failures, while the failures list holds the ones kept
    // for printing. The heading uses the count and the rows come from the list.
    if (f.failure_count == 0) {
        put(out, "No error found.\n");
        return;
    }
    put(out, "%" PRIu64 " errors found:\n", f.failure_count);
    if (f.failure_count > max_errors) put(out, "Only the first %d are listed.\n", max_errors);
    put(out, "LBA        cylinder  head  sector\n");
    put(out, "------------------------------------------------\n");
    for (const FailedSector& s : f.failures) {
        put(out, "%-10" PRIu64 " %-9u %-5u %-5u", s.lba, s.chs.cylinder, s.chs.head, s.chs.sector);
        // Without /V every failure of the destination reads as a failed
        // write, as report readers have always had it; with /V, after a
        // firmware erase, whose only failures are its read-back's, and after
        // a copy read back, a sector a verification found says so.
        const bool verify = (f.read_back || f.firmware.chosen || f.copy_compared) && s.kind == failure_verify;
        // The read side is tested first, so a failure there reads as a read error whatever its
        // kind.
        const char* what = s.read_side ? "  - Read error\n" : verify ? "  - Verify error\n" : "  - Write error\n";
        put(out, "%s", what);
    }
}

// The method the session ran and how it ended.
void method_lines(std::string& out, const SessionFacts& f)
{
    put(out, "Method: %s\n", method_label(*f.method).c_str());
    // The method's passes, and the read-back /V adds apart from them.
    PassCounts p = pass_counts(f);
    // The read-back is named beside the number but not added to it: three planned passes with /V
    // still print 3.
    put(out, p.read_back_planned ? "Passes: %d, and the read-back (/V)\n" : "Passes: %d\n", p.method_planned);
    if (f.end == method_stopped)
        put(out, "Result: %s.\n\n", stop_text(f).c_str());
    else if (f.end == method_completed)
        put(out, f.failure_count ? "Result: Completed with errors.\n\n" : "Result: Completed.\n\n");
    else
        put(out, "Result: No pass was run.\n\n");
}

// A firmware erase: the action and how it ended, then the read-back.
void firmware_lines(std::string& out, const SessionFacts& f)
{
    FirmwareAction a = FirmwareAction(f.firmware.action);
    put(out, "Method: Firmware erase\n");
    put(out, "Action: %s\n", firmware_action_info(a).name);
    put(out, "Category: %s\n", category_line(f).c_str());
    std::string password = firmware_password_text();
    if (!password.empty()) put(out, "Security password: %s\n", password.c_str());
    // Printed only when the disk has hidden area text to tell; the words come from the chosen
    // action, not from the disk.
    if (!hidden_area_text(f.destination.hidden).empty()) put(out, "Hidden area: %s\n", firmware_action_info(a).hidden_area);
    put(out, "Firmware erase: %s.\n", firmware_erase_text().c_str());
    put(out, "Verification: %s.\n", firmware_check_text().c_str());
    // The erase counts as the first pass and the read-back as the second, matching the "pass 2 of
    // 2" of firmware_result_text.
    put(out, "Passes: 2\n");
    put(out, "Result: %s.\n\n", firmware_result_text().c_str());
}

}

bool put_file(const std::string& path, const std::string& text)
{
    int handle = dos_create(path.c_str());
    if (handle < 0) return false;
    // dos_write takes a 16-bit count, so a piece must stay below 65536 bytes or the cast would cut
    // it.
    constexpr size_t chunk = 32768;
    for (size_t at = 0; at < text.size(); at += chunk) {
        size_t n = text.size() - at < chunk ? text.size() - at : chunk;
        // A short write counts as a failure too. The handle ends in exactly one of dos_discard and
        // dos_commit, and an empty text skips the loop and commits an empty file.
        if (dos_write(handle, text.data() + at, uint16_t(n)) != int(n)) {
            dos_discard(handle);
            return false;
        }
    }
    return dos_commit(handle);
}

double size_gb(uint64_t total, int16_t sector_factor)
{
    // 1.024 / 2000000 is 512 / 1000000000, so the result is in decimal gigabytes: 1953525168
    // sectors with factor 1 give 1000.20.
    return double(total) * 1.024 / 2000000.0 * sector_factor;
}

const ReportKind* report_kind_for(const char* mode)
{
    if (!mode) return nullptr;
    // The cast keeps characters above 127 from reaching tolower as negative values, which it does
    // not allow. An empty word has a zero byte first and selects nothing.
    switch (std::tolower(static_cast<unsigned char>(mode[0]))) {
    case 'v': return &verify_kind;
    case 'w': return &wipe_kind;
    case 'c':
    case 'm': return &mirror_kind;
    default: return nullptr;
    }
}

std::string report_path(const std::string& program_path, const char* file_name)
{
    return beside_program(program_path, file_name);
}

std::string identify_text(const uint16_t* block, int first_word, int words)
{
    return field_text(ata_text(block, first_word, words));
}

std::string identity_text(const DiskFacts&, const std::string& field)
{
    // field_text would return an empty field as it is, so a lone zero byte stands in for it and
    // brings out the "(Not defined)" text.
    return field_text(field.empty() ? std::string(1, '\0') : field);
}

uint64_t report_finish(const SessionFacts& f, bool destination)
{
    // A mirror's destination stands as far on as its start is from the source's.
    if (destination && f.has_source) return f.finish + (f.destination_start - f.source_start);
    return f.finish;
}

uint8_t report_disks(const ReportKind& kind)
{
    return uint8_t((kind.source_section ? facts_source : 0) | (kind.destination_section ? facts_destination : 0));
}

// Compares addresses, not contents, so a copy of the wipe kind would not count; pass on the
// reference from report_kind_for.
bool is_wipe_report(const ReportKind& kind) { return &kind == &wipe_kind; }

std::string session_report_text(const ReportKind& kind, const SessionFacts& f)
{
    std::string out;
    put(out, "Drive %s Report\n\n", kind.title);
    const DosDateTime& now = f.written_at;
    put(out, "Date: %02u/%02u/%02u", unsigned(now.month), unsigned(now.day), unsigned(now.year % 100));
    put(out, "  Time: %02u:%02u:%02u\n\n", unsigned(now.hour), unsigned(now.minute), unsigned(now.second));

    if (kind.source_section) drive_section(out, f, false);
    if (kind.destination_section) drive_section(out, f, true);

    put(out, "Time Elapsed: %s\n\n", format_duration(f.elapsed).c_str());
    // Only a wipe tells its method, and a firmware erase replaces those lines with its own. Verify
    // and mirror reports go straight to the errors.
    if (is_wipe_report(kind) && f.firmware.chosen) firmware_lines(out, f);
    else if (is_wipe_report(kind)) method_lines(out, f);
    error_table(out, f);
    // After the lines the report has always had: bytes no sector request reached.
    for (const DiskFacts* d : {kind.source_section ? &f.source : nullptr, kind.destination_section ? &f.destination : nullptr})
        if (d && d->tail_bytes)
            put(out, "Drive 8%ch: the last %" PRIu64 " bytes of the image are less than a sector; not reached.\n",
                char(d->bios_drive - 0x50), d->tail_bytes);
    return out;
}
