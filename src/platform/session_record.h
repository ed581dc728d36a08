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

    std::string method, standard, technique, patterns;
    int passes_planned = 0, passes_done = 0;
    std::vector<std::string> switches;
    std::string verification;       // "read back and compared", "method's own", "none"
    std::string verification_text;
    uint64_t sectors_differed = 0;  // found by the verification
    uint64_t first_lba = 0, last_lba = 0, sectors_written = 0;

    std::string start, end;         // ISO 8601 with the zone
    int64_t elapsed_seconds = 0;
    uint64_t bytes_written = 0;
    double average_mb_per_s = 0;

    std::string verdict, verdict_detail;
    std::string result;             // as the report says it
    uint64_t failures_counted = 0;  // every failure of every pass
    uint64_t failed_sectors = 0;    // distinct, of the failures listed
    std::vector<RecordRange> write_failures, verify_failures;

    std::string hidden_area;        // "none", "not asked" or "hidden"
    std::string hidden_area_text;
    uint64_t hidden_sectors = 0;
    std::string hidden_kinds;

    std::string nist_revision;      // "NIST SP 800-88 Rev. 2"
    std::string nist_category;      // "Clear"

    std::string report_file, report_sha256, certificate_file;

    // A verification's or a copy's record instead of a wipe's: `kind` is
    // "verification" or "mirror" (empty for a wipe). The disk above is the
    // one verified, or the copy's target; a copy names its source here.
    std::string kind;
    std::string source_bios_drive, source_path, source_model, source_serial;
    uint64_t source_sectors = 0;
    uint64_t source_tail_bytes = 0;
    std::string checked, against, how;
    bool sample = false;
    uint64_t seed = 0;
    uint64_t sectors_checked = 0, sectors_planned = 0;
    std::vector<RecordRange> differing, unreadable;     // write_failures: the target's
};
