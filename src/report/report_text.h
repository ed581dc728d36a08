// The text of a session report: its kind, its path and its lines.
#pragma once
#include <cstdint>
#include <string>

#include "session/session_facts.h"

struct ReportKind {
    const char* file_name;      // "WIPE.RPT"
    const char* title;          // "Wipe"
    bool source_section;
    bool destination_section;
};

// The kind a mode word selects by its first letter, any case: v verify,
// w wipe, c (or m) mirror. nullptr for any other word.
const ReportKind* report_kind_for(const char* mode);

// The report file beside the program: program_path up to its last '\' or
// '/', then the file name. A path without a directory gives the bare name,
// which lands in the current directory.
std::string report_path(const std::string& program_path, const char* file_name);

// Writes `text` as the file `path`, in place of the one there only when
// all of it was written; false otherwise.
bool put_file(const std::string& path, const std::string& text);

// A disk's size in GB as the report gives it: `total` sectors of
// `sector_factor` times 512 bytes.
double size_gb(uint64_t total, int16_t sector_factor);

// What the report shows for an identification text the disk left empty.
constexpr const char* not_defined_text = "(Not defined)";

// An identification text of an IDENTIFY block: `words` words from
// `first_word`, high byte first, cut at a zero byte; not_defined_text when
// the first byte is zero.
std::string identify_text(const uint16_t* block, int first_word, int words);

// One identification field of a disk as the report prints it: up to its
// first zero byte, "(Not defined)" for a field that starts with one or
// that the disk has not.
std::string identity_text(const DiskFacts& d, const std::string& field);

// The disks a report of the kind describes, for gather_session_facts.
uint8_t report_disks(const ReportKind& kind);
bool is_wipe_report(const ReportKind& kind);

// Where a section's passes stood: a mirror's destination as far on as its
// start is from the source's.
uint64_t report_finish(const SessionFacts& f, bool destination);

// The whole report, every line ending in CR LF, from the session's facts.
std::string session_report_text(const ReportKind& kind, const SessionFacts& f);
