// What the documents of a session say it came to, in English, from its
// facts: the verdict, the verification, the coverage, the hidden area and
// the failed sectors as ranges. The certificate and the record both say it
// in these words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/certificate.h"
#include "platform/host.h"
#include "session/session_facts.h"

enum Verdict : uint8_t { verdict_erased, verdict_incomplete, verdict_failed };

struct VerdictText {
    Verdict verdict;
    std::string word;               // "ERASED", "INCOMPLETE" or "FAILED"
    std::string detail;             // never uses either of the other two words
};

// FAILED when any sector could not be written or verified; else INCOMPLETE
// when the passes stopped, never ran, or left sectors unreached or hidden;
// else ERASED.
VerdictText session_verdict(const SessionFacts& f);
VerdictTone verdict_tone(Verdict v);
// "The last 100 bytes of the image, less than a sector, reached by no
// sector request": why a disk with a tail is never whole.
std::string tail_words(uint64_t bytes);

// Distinct failed sectors of the wiped disk, of every kind together.
uint64_t distinct_failed_sectors(const SessionFacts& f);

// "100–102, 5000": ranges as the documents list them.
std::string range_text(const SectorRange& r);

// How the passes were checked: "read back and compared (/V): 0 sectors
// differed", "the method's own verification passes" or "none"; and its
// kind for the record.
std::string verification_text(const SessionFacts& f);
std::string verification_kind(const SessionFacts& f);
uint64_t sectors_differed(const SessionFacts& f);

// The hidden area, always said: "none (asked the disk)", "not asked (image
// file)", "976 sectors hidden (HPA): not erased"; and for the record its
// state ("none", "not_asked" or "hidden"), whom it asked ("ata", "nvme" or
// empty) and what hides the sectors ("hpa", "dco", "nvme_other_namespaces",
// "nvme_unallocated").
std::string hidden_area_statement(const DiskFacts& d);
std::string hidden_area_state(const DiskFacts& d);
std::string hidden_area_asked(const DiskFacts& d);
std::vector<std::string> hidden_kind_codes(const HiddenArea& h);

// The method's own passes and the read-back /V adds, told apart.
struct PassCounts {
    int method_planned, method_done;
    int read_back_planned, read_back_done;
};
PassCounts pass_counts(const SessionFacts& f);
// "Stopped by the operator in pass 2 of 3", or "... in the read-back (/V),
// after the method's 3 passes".
std::string stop_text(const SessionFacts& f);
// "3 passes" or "3 passes and the read-back (/V)": what the session planned.
std::string planned_passes_text(const SessionFacts& f);

// What the passes reached: the whole range once a pass ran over it; for a
// stopped session, the pass it stopped in and the sectors that pass went
// over. `any` is false when no sector was reached.
struct Coverage {
    int stopped_in_pass;            // 0 when the passes were not stopped
    bool any;
    uint64_t first_lba, last_lba;
};
Coverage session_coverage(const SessionFacts& f);

// Sectors of the disk the write passes reached, failed writes not counted;
// for a firmware erase that ended well, the whole disk.
uint64_t sectors_reached(const SessionFacts& f);
// Bytes the write passes put on the disk, every pass together, failed
// writes not counted.
uint64_t bytes_written(const SessionFacts& f);
// Megabytes (10^6 bytes) a second over the time the passes took; below 0
// when they took no measurable time.
double average_mb_per_s(const SessionFacts& f);

// "2026-12-24T18:35:02+01:00"
std::string iso_time(const LocalTime& t);

// "81h"
std::string bios_drive_name(uint16_t bios_drive);

// An identification field as the documents give it: as the report prints
// it, without its padding, in UTF-8; empty when the disk has none.
std::string identity_value(const std::string& field);

// The NIST SP 800-88 Rev. 2 category: Clear for an overwrite, the firmware
// action's own (Purge or Clear) for a firmware erase; and as the
// certificate says it, with its standard.
const char* nist_category(const SessionFacts& f);
std::string category_text(const SessionFacts& f);

// The category the session reached: only an ERASED one reaches any. Else
// `name` is empty and `reason` says why: "INCOMPLETE: Stopped by the
// operator in pass 1 of 35."
struct Category {
    std::string name, reason;
};
Category session_category(const SessionFacts& f);
// "Clear (NIST SP 800-88 Rev. 2)", or "not reached (FAILED: ...)".
std::string category_line(const SessionFacts& f);
constexpr const char nist_revision[] = "NIST SP 800-88 Rev. 2";

// The method by name and standard, and the technique: "US DoD 5220.22-M, 3
// passes" and "Overwrite: 55h, AAh, random", or a firmware erase's action.
std::string method_text(const SessionFacts& f);
std::string technique_text(const SessionFacts& f);

// The switches in force that change how the passes ran, as typed: "/V", "/1".
std::vector<std::string> session_switches(const SessionFacts& f);
// How the session ended, as the report says it in English.
std::string result_text(const SessionFacts& f);
