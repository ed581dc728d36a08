// The machine-readable record of a session, beside its certificate and its
// report: plain fields, which the machine writes out as JSON for
// asset-management systems. Texts are UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RecordRange {
    uint64_t first, last;
};

struct SessionRecord {
    std::string id;                 // the certificate's id, as printed
    std::string program, version, port_version;

    std::string host_name, host_maker, host_model, host_serial;
    std::string organisation, location, operator_name, customer;    // empty where not configured

    std::string bios_drive;         // "81h"
    std::string disk_path;          // device or image
    std::string identified_by;      // "ata", "inquiry" or "none"
    std::string model, serial, firmware;    // serial whole
    uint64_t sectors = 0;
    uint64_t sector_size = 0;
    uint64_t bytes = 0;
    uint64_t tail_bytes = 0;        // an image's bytes past its last whole sector

    std::string method, standard;
    std::string technique;          // "overwrite" or "firmware_erase"
    std::string patterns;           // empty where the method has none of its own
    int passes_planned = 0, passes_done = 0;    // the method's, without the read-back
    std::vector<std::string> switches;
    std::string verification;       // "read_back", "method_passes", "firmware_read_back" or "none"
    std::string verification_text;
    int read_back_planned = 0, read_back_done = 0;  // /V's comparison pass
    uint64_t sectors_differed = 0;  // found by the verification
    int stopped_in_pass = 0;        // 0: the passes were not stopped
    bool reached = false;           // first_lba to last_lba hold what the passes reached
    uint64_t first_lba = 0, last_lba = 0, sectors_written = 0;

    std::string start, end;         // ISO 8601 with the zone
    int64_t elapsed_seconds = 0;
    uint64_t bytes_written = 0;
    double average_mb_per_s = 0;

    std::string verdict, verdict_detail;
    std::string result;             // as the report says it
    uint64_t failures_counted = 0;  // every failure of every pass
    uint64_t failures_listed = 0;   // in the report's list
    uint64_t failed_sectors = 0;    // distinct, of every failure
    std::vector<RecordRange> write_failures, verify_failures;

    std::string hidden_area;        // "none", "not_asked" or "hidden"
    std::string hidden_asked;       // "ata", "nvme", or empty when nothing was asked
    std::string hidden_area_text;
    uint64_t hidden_sectors = 0;
    std::vector<std::string> hidden_kinds;  // "hpa", "dco", "nvme_other_namespaces", "nvme_unallocated"

    std::string nist_revision;      // "NIST SP 800-88 Rev. 2"
    std::string nist_purpose;       // "sanitization", "verification_of_sanitization" or "none"
    std::string nist_category;      // "Clear" or "Purge"; empty when none was reached
    std::string nist_category_reason;   // why none was, where none was

    std::string report_file, report_sha256, certificate_file, certificate_sha256;

    // "wipe", "firmware_erase", "verification" or "mirror". The disk above is
    // the one wiped or verified, or the copy's target; a copy names its
    // source here, as fully.
    std::string kind;
    std::string source_bios_drive, source_path, source_identified_by, source_model, source_serial, source_firmware;
    uint64_t source_sectors = 0, source_sector_size = 0, source_bytes = 0, source_tail_bytes = 0;
    std::string checked, against, how;
    bool sample = false;
    uint64_t seed = 0;
    uint64_t sectors_checked = 0, sectors_planned = 0;
    std::vector<RecordRange> differing, unreadable;     // write_failures: the target's
};
