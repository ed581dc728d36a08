/*
 * Derives the statements and figures of a session from its recorded facts, keeping no state
 * between calls. Nearly everything splits on whether the disk's firmware did the erasing or the
 * passes overwrote it. The lower functions count passes, sectors and bytes; session_verdict weighs
 * those counts, and the category functions build on its result, so a change to a count can change
 * the verdict and the category with it. For an overwrite, f.method must point to a method, as
 * several functions dereference it without a test.
 */
#include "report/evidence.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "report/firmware_text.h"
#include "session/firmware_actions.h"

namespace {

std::string number(uint64_t n) { return std::to_string(n); }

std::string sectors(uint64_t n) { return number(n) + (n == 1 ? " sector" : " sectors"); }

// Failures past the list's end whose sectors the session did not keep.
bool list_overflowed(const SessionFacts& f)
{
    // failure_count goes on past what the list holds. The sectors of the rest are unknown only if
    // both every_failed lists are empty as well.
    return f.failure_count > f.failures.size() && f.every_failed[0].empty() && f.every_failed[1].empty();
}

uint64_t disk_sectors(const SessionFacts& f) { return f.destination.summary.total_sectors; }

uint64_t sector_bytes(const SessionFacts& f)
{
    // A factor below 1 counts as 1, so the size is never zero: 0 gives 512 bytes, 8 gives 4096.
    return uint64_t(512) * uint64_t(std::max<int16_t>(f.destination.summary.sector_factor, 1));
}

}

PassCounts pass_counts(const SessionFacts& f)
{
    if (f.firmware.chosen) {
        // The erase counts as the one pass of the method and its read-back as a second.
        // passes_done covers both, so 2 with the erase done leaves 1 for the read-back.
        int erased = f.firmware.erase_done ? 1 : 0;
        return {1, erased, 1, std::max(int(f.passes_done) - erased, 0)};
    }
    // Compare passes come after the method's own. With 4 planned, 1 of them a compare, 2 done
    // gives 2 of 3 and no read-back; 4 done gives 3 of 3 and 1 read-back. The limits keep the
    // counts from going below zero.
    int method = std::max(int(f.passes_planned) - int(f.compare_passes), 0);
    int done = std::min(int(f.passes_done), method);
    return {method, done, int(f.compare_passes), std::max(int(f.passes_done) - method, 0)};
}

std::string planned_passes_text(const SessionFacts& f)
{
    PassCounts p = pass_counts(f);
    std::string text = number(uint64_t(p.method_planned)) + (p.method_planned == 1 ? " pass" : " passes");
    return p.read_back_planned ? text + " and the read-back (/V)" : text;
}

std::string stop_text(const SessionFacts& f)
{
    PassCounts p = pass_counts(f);
    // ended_in_pass counts from 1 across all passes, so with three method passes a 4 means the
    // read-back.
    if (f.ended_in_pass > p.method_planned)
        return "Stopped by the operator in the read-back (/V), after the method's " +
               number(uint64_t(p.method_planned)) + (p.method_planned == 1 ? " pass" : " passes");
    return "Stopped by the operator in pass " + number(uint64_t(f.ended_in_pass)) + " of " +
           number(uint64_t(p.method_planned));
}

Coverage session_coverage(const SessionFacts& f)
{
    if (f.firmware.chosen) {
        bool whole = f.firmware.erase_done && disk_sectors(f) > 0;
        // A stop is put in pass 2, the read-back, since the erase is pass 1. The test for a disk
        // of 0 sectors keeps the last LBA from wrapping below zero.
        return {f.end == method_stopped ? 2 : 0, whole, 0, whole ? disk_sectors(f) - 1 : 0};
    }
    uint64_t start = f.destination_start;
    uint64_t end = f.destination_finish;
    // `end` is one past the last sector. A stopped pass reaches to f.finish, held within the
    // session's range: start 0, end 2048 and finish 1000 give LBA 0 to 999. A session that neither
    // completed nor stopped gets an empty range.
    if (f.end == method_stopped) end = std::min(std::max(f.finish, start), end);
    else if (f.end != method_completed) end = start;
    return {f.end == method_stopped ? int(f.ended_in_pass) : 0, end > start, start, end > start ? end - 1 : start};
}

uint64_t distinct_failed_sectors(const SessionFacts& f)
{
    // A sector can fail both ways: each counts once.
    std::vector<SectorRange> all = failed_ranges(f, failure_write);
    std::vector<SectorRange> verifies = failed_ranges(f, failure_verify);
    all.insert(all.end(), verifies.begin(), verifies.end());
    // Counting by one sweep needs the ranges in order of their first sector.
    std::sort(all.begin(), all.end(), [](const SectorRange& a, const SectorRange& b) { return a.first < b.first; });
    uint64_t count = 0, next = 0;
    for (const SectorRange& r : all) {
        // `next` is the first sector not yet counted. Writes at 100 to 102 and verifies at 101 to
        // 105 count 3, then 103 to 105 as 3 more: 6 in all.
        uint64_t from = std::max(r.first, next);
        // A range that lies wholly inside those already counted adds nothing; without the test the
        // unsigned subtraction would wrap.
        if (r.last >= from) count += r.last - from + 1;
        // The larger value is kept because a short range inside a longer one must not move the
        // mark back.
        next = std::max(next, r.last + 1);
    }
    return count;
}

uint64_t sectors_reached(const SessionFacts& f)
{
    if (f.firmware.chosen) return f.firmware.erase_done ? disk_sectors(f) : 0;
    // Distinct sectors are taken off here, as a sector that failed in several passes is still one
    // sector. With 2048 covered and 3 failed, 2045 were reached.
    uint64_t failed = range_sectors(failed_ranges(f, failure_write));
    // Failures past the list's end are of unknown sectors: counted as unreached.
    if (list_overflowed(f)) failed += f.failure_count - f.failures.size();
    // Held at 0, since the failures can outnumber the sectors covered.
    return f.sectors_covered > failed ? f.sectors_covered - failed : 0;
}

uint64_t bytes_written(const SessionFacts& f)
{
    // A failed write wrote nothing; failures past the list's end count as such.
    uint64_t failed = f.failure_count - f.failures.size();
    // Only failed writes on the wiped disk count: a failed read or verify does not undo bytes
    // already written. Three passes over 2048 sectors with two failed writes give 6142 sectors,
    // 3144704 bytes at 512 each.
    for (const FailedSector& s : f.failures) failed += !s.read_side && s.kind == failure_write;
    return (f.sectors_written > failed ? f.sectors_written - failed : 0) * sector_bytes(f);
}

double average_mb_per_s(const SessionFacts& f)
{
    // Keeps the division away from zero; callers must test for a negative result before printing
    // it.
    if (f.elapsed <= 0) return -1;
    return double(bytes_written(f)) / double(f.elapsed) / 1e6;
}

std::string tail_words(uint64_t bytes)
{
    return "The last " + number(bytes) + (bytes == 1 ? " byte" : " bytes") +
           " of the image, less than a sector, reached by no sector request";
}

namespace {

// What an ERASED verdict can say of the hidden area: only a disk that was
// asked is known to hide nothing.
std::string hidden_words_when_erased(const DiskFacts& d)
{
    // Called once the hidden count is known to be 0, so a state other than "none" means that
    // nobody was asked.
    if (hidden_area_state(d) == "none") return "no sector is hidden";
    if (d.image_file) return "an image file hides no sector";
    return "the disk was not asked for a hidden area";
}

bool check_passed(const FirmwareFacts& fw) { return fw.check == check_one_pattern || fw.check == check_samples_changed; }

// A firmware erase: FAILED when the disk's erase failed or its read-back
// found sectors unchanged or unreadable; INCOMPLETE when either did not end
// or sectors are hidden; else ERASED.
VerdictText firmware_verdict(const SessionFacts& f, uint64_t hidden, const std::string& hidden_words)
{
    // The first test that holds decides, so a reported failure outranks an erase that did not end,
    // and that outranks hidden sectors.
    const FirmwareFacts& fw = f.firmware;
    if (fw.erase_failed) return {verdict_failed, "FAILED", "The disk's firmware reported its erase as failed."};
    if (f.failure_count > 0 || fw.check == check_failed)
        return {verdict_failed, "FAILED",
                "The read-back after the disk's erase found " +
                    (f.failure_count ? sectors(distinct_failed_sectors(f)) + " unreadable or unchanged"
                                     : std::string("neither one pattern nor changed sample sectors")) +
                    "."};
    std::string why;
    if (!fw.erase_done) why = "The disk's erase did not end.";
    else if (!check_passed(fw)) why = "The read-back after the disk's erase did not end.";
    // Hidden sectors are added to an earlier reason rather than replacing it; the blank separates
    // the two sentences.
    if (hidden) why += (why.empty() ? "" : " ") + hidden_words + ".";
    if (!why.empty()) return {verdict_incomplete, "INCOMPLETE", why};
    return {verdict_erased, "ERASED",
            "The disk's firmware erased all " + sectors(disk_sectors(f)) +
                " and the read-back after it found the disk holding no old sector; " +
                hidden_words_when_erased(f.destination) + "."};
}

}

VerdictText session_verdict(const SessionFacts& f)
{
    // The hidden sectors are worked out first because both the firmware and the overwrite verdict
    // need them.
    uint64_t hidden = hidden_sectors(f.destination.hidden);
    std::string hidden_words =
        hidden ? sectors(hidden) + " hidden (" + hidden_kind(f.destination.hidden) + ") not reached by the passes" : "";
    if (f.firmware.chosen) return firmware_verdict(f, hidden, hidden_words);
    // Any failure decides the verdict at once, whatever else is wrong. The detail separates
    // sectors from failures: one sector that could not be written in three passes gives 1 sector
    // and 3 failures. "At least" is put before a count that cannot include the sectors the list
    // lost.
    if (f.failure_count > 0) {
        uint64_t distinct = distinct_failed_sectors(f);
        uint64_t writes = range_sectors(failed_ranges(f, failure_write));
        uint64_t verifies = range_sectors(failed_ranges(f, failure_verify));
        std::string detail = (list_overflowed(f) ? "At least " : "") + sectors(distinct) +
                             " could not be written or verified (" + number(writes) + " on writing, " +
                             number(verifies) + " on verifying; " + number(f.failure_count) +
                             (f.failure_count == 1 ? " failure" : " failures") + " over all passes).";
        return {verdict_failed, "FAILED", detail};
    }
    // At most one of these three reasons applies; the tail and the hidden area are then added as
    // sentences of their own. No failure is left at this point, so a shortfall in sectors means
    // the passes did not cover the whole disk.
    std::string why;
    if (f.end == method_stopped)
        why = stop_text(f) + ".";
    else if (f.end == method_no_pass)
        why = "No pass was run.";
    else if (sectors_reached(f) < disk_sectors(f))
        why = number(sectors_reached(f)) + " of " + sectors(disk_sectors(f)) + " reached by the passes.";
    if (f.destination.tail_bytes)
        why += (why.empty() ? "" : " ") + tail_words(f.destination.tail_bytes) + ".";
    if (!why.empty() || hidden) {
        if (hidden) why += (why.empty() ? "" : " ") + hidden_words + ".";
        return {verdict_incomplete, "INCOMPLETE", why};
    }
    // Reached only by a completed session without failures that covered the disk, with no tail and
    // nothing hidden.
    PassCounts p = pass_counts(f);
    std::string read_back = p.read_back_done ? " and the read-back (/V) found them as written" : "";
    return {verdict_erased, "ERASED",
            "Every pass (" + number(uint64_t(p.method_done)) + " of " + number(uint64_t(p.method_planned)) +
                ") ran over all " + sectors(disk_sectors(f)) + " of the disk, each written without error" +
                read_back + "; " + hidden_words_when_erased(f.destination) + "."};
}

VerdictTone verdict_tone(Verdict v)
{
    switch (v) {
    case verdict_erased: return tone_good;
    case verdict_incomplete: return tone_partial;
    // Takes verdict_failed and also any value not listed, so an unknown verdict shows as bad
    // rather than good.
    default: return tone_bad;
    }
}

std::string range_text(const SectorRange& r)
{
    return r.first == r.last ? number(r.first) : number(r.first) + "\u2013" + number(r.last);
}

uint64_t sectors_differed(const SessionFacts& f) { return range_sectors(failed_ranges(f, failure_verify)); }

std::string verification_kind(const SessionFacts& f)
{
    if (f.firmware.chosen) return "firmware_read_back";
    // A read-back by /V comes before the method's own verification when both apply;
    // verification_text tests in the same order, and the two must agree.
    if (f.read_back) return "read_back";
    if (verifies_itself(*f.method)) return "method_passes";
    return "none";
}

std::string verification_text(const SessionFacts& f)
{
    if (f.firmware.chosen) return "read back after the erase: " + firmware_check_text();
    uint64_t differed = sectors_differed(f);
    if (f.read_back) {
        // No count is given here: a "0 sectors differed" from an unfinished read-back would claim
        // more than was compared.
        if (f.end != method_completed) return "read back and compared (/V): not done to the end, the passes stopped";
        return "read back and compared (/V): " + sectors(differed) + " differed";
    }
    if (verifies_itself(*f.method))
        return "the method's own verification passes" +
               (differed ? ": " + sectors(differed) + " could not be verified" : std::string());
    return "none";
}

std::string hidden_area_statement(const DiskFacts& d)
{
    uint64_t hidden = hidden_sectors(d.hidden);
    // Sectors found hidden are stated before anything else. The later answers all mean that none
    // were found and tell whether anyone was asked.
    if (hidden) return sectors(hidden) + " hidden (" + hidden_kind(d.hidden) + "): not erased";
    if (d.image_file) return "not asked (image file)";
    if (d.hidden.nvme_asked) return "none (asked the NVMe controller: nothing outside the namespace)";
    if (d.hidden.nvme) return "not asked (the NVMe controller did not answer)";
    if (d.hidden.reported != 0) return "none (asked the disk)";
    return "not asked (the disk answers no such question)";
}

std::string hidden_area_asked(const DiskFacts& d)
{
    if (d.image_file) return {};
    if (d.hidden.nvme_asked) return "nvme";
    return d.hidden.reported != 0 ? "ata" : "";
}

std::string hidden_area_state(const DiskFacts& d)
{
    if (hidden_sectors(d.hidden)) return "hidden";
    // Rests on hidden_area_asked being empty when nobody was asked, which keeps "none" for a disk
    // that answered.
    return hidden_area_asked(d).empty() ? "not_asked" : "none";
}

std::vector<std::string> hidden_kind_codes(const HiddenArea& h)
{
    // Several causes can hold at once, so this is a list; it is empty when nothing is hidden in
    // these ways.
    std::vector<std::string> codes;
    if (hpa_sectors(h)) codes.push_back("hpa");
    if (dco_sectors(h)) codes.push_back("dco");
    if (h.other_namespaces) codes.push_back("nvme_other_namespaces");
    if (h.unallocated) codes.push_back("nvme_unallocated");
    return codes;
}

const char* nist_category(const SessionFacts& f)
{
    // Follows from the technique alone and does not look at the verdict. session_category tells
    // what was in fact reached.
    return f.firmware.chosen ? firmware_category(FirmwareAction(f.firmware.action)) : "Clear";
}

std::string category_text(const SessionFacts& f)
{
    if (f.firmware.chosen) return firmware_category_text();
    return std::string(nist_category(f)) + " (" + nist_revision + ")";
}

Category session_category(const SessionFacts& f)
{
    VerdictText v = session_verdict(f);
    if (v.verdict == verdict_erased) return {nist_category(f), {}};
    return {{}, v.word + ": " + v.detail};
}

std::string category_line(const SessionFacts& f)
{
    VerdictText v = session_verdict(f);
    if (v.verdict == verdict_erased) return category_text(f);
    return "not reached (" + v.word + "): " + v.detail;
}

std::string method_text(const SessionFacts& f)
{
    if (f.firmware.chosen) return std::string("Firmware erase, ") + firmware_action_info(FirmwareAction(f.firmware.action)).name;
    return method_document_name(*f.method);
}

std::string technique_text(const SessionFacts& f)
{
    if (f.firmware.chosen)
        return std::string("The disk's own erase: ") + firmware_action_info(FirmwareAction(f.firmware.action)).name;
    return "Overwrite: " + method_patterns(*f.method);
}

std::vector<std::string> session_switches(const SessionFacts& f)
{
    std::vector<std::string> on;
    if (f.read_back) on.push_back("/V");
    if (f.single_sector) on.push_back("/1");
    return on;
}

std::string result_text(const SessionFacts& f)
{
    uint64_t failed = f.failure_count;
    // Counts failures over all passes, so the number can exceed the distinct sectors in the
    // verdict.
    std::string with = failed ? ", with " + number(failed) + (failed == 1 ? " failure" : " failures") : "";
    if (f.firmware.chosen) return firmware_result_text() + with;
    switch (f.end) {
    case method_completed: return failed ? "Completed" + with : "Completed without errors";
    case method_stopped: return stop_text(f) + with;
    default: return "No pass was run";
    }
}

std::string iso_time(const LocalTime& t)
{
    int32_t offset = t.utc_offset_minutes;
    char sign = offset < 0 ? '-' : '+';
    // The sign is printed apart, so the minutes are made positive first: -90 gives "-01:30".
    // Widening before the negation keeps the smallest 32-bit value from overflowing.
    unsigned minutes = unsigned(offset < 0 ? -int64_t(offset) : offset);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02u:%02u", unsigned(t.at.year),
                  unsigned(t.at.month), unsigned(t.at.day), unsigned(t.at.hour), unsigned(t.at.minute),
                  unsigned(t.at.second), sign, minutes / 60, minutes % 60);
    return text;
}

std::string identity_value(const std::string& field)
{
    // Up to a zero byte, as the report prints it; nothing for a field that starts with one.
    std::string text = field.substr(0, field.find('\0'));
    size_t first = text.find_first_not_of(' ');
    // A field that is empty or all blanks ends here, before its end is looked for.
    if (first == std::string::npos) return {};
    // Blanks are trimmed from both ends and those inside are kept: "  AB 12  " becomes "AB 12".
    return cp437_to_utf8(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string bios_drive_name(uint16_t bios_drive)
{
    char name[8];
    // Only the low byte is printed: both 0081h and 0181h give "81h".
    std::snprintf(name, sizeof name, "%02Xh", unsigned(bios_drive & 0xFF));
    return name;
}
