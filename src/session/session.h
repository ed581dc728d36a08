// The process-wide state every part of the program shares: the session
// record and the start-up drive table. Plain data, reached directly; the two
// disks of a session are in session/disks.h, so that what never touches a
// disk does not compile against its record.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/host.h"
#include "session/clock.h"
#include "session/firmware_facts.h"

constexpr int max_drives = 8;
constexpr int max_errors = 2048;

struct DriveSummary {
    int64_t cylinders;              // 0 when the extended query failed
    int16_t heads;
    int16_t sectors_per_track;
    uint64_t total_sectors;
    int16_t sector_factor;
};

struct ProgramStamp {
    uint16_t time;                  // DOS time word
    uint16_t date;                  // DOS date word: day 0-4, month 5-8, year-1980 9-15
};

// Which kind of pass found a failure: a write, or a verification (the
// disk's own, or the read-back comparison); or a sector of the source that
// could not be read or was not as expected, which lists as a read error
// whatever its sign (the sign cannot carry sector 0 of the source).
enum FailureKind : uint8_t { failure_write, failure_verify, failure_read };

// Failed sectors, negated, in the order they failed; 0 stands for sector 0.
// The count goes on past the list's end: the list holds the first
// max_errors failures, the count all of them. error_kinds runs beside
// error_sectors, entry for entry.
struct ErrorList {
    uint64_t error_count;
    int64_t error_sectors[max_errors];
    uint8_t error_kinds[max_errors];
    // Every failed sector of the wiped disk, past the list's end too, by
    // kind: merged ranges, first sector to last, so that a dead disk costs
    // one entry rather than one per sector.
    std::map<uint64_t, uint64_t> every_failed[2];
};

// Keeps sector `lba` among the list's every_failed of its kind.
void keep_failed_sector(ErrorList& e, uint64_t lba, FailureKind kind);

inline int listed_errors(const ErrorList& e) { return e.error_count < max_errors ? int(e.error_count) : max_errors; }

// How the last method run ended, for the report.
enum MethodEnd : int16_t {
    method_no_pass,         // nothing was written: no passes, or a disk no pass can cover
    method_completed,       // every pass ran to the end of the range
    method_stopped,         // the operator stopped it in pass ended_in_pass
};

constexpr const char default_initials[] = "Velqor";

struct WipeSession {
    // start-up facts
    int16_t drive_count = 0;
    int16_t mouse_absent = 0;
    int16_t single_sector_mode = 0;
    int16_t read_back_mode = 0;         // each method ends by reading back and comparing
    ProgramStamp program_stamp{0, 0};
    std::string program_path;

    // selection; the disks' records are session_disks
    int16_t source_drive = 0;
    int16_t destination_drive = 0;

    // method: exactly one is 1
    int16_t method_custom = 1;
    int16_t method_dod = 0;
    int16_t method_vsitr = 0;
    int16_t method_schneier = 0;
    int16_t method_gutmann = 0;
    int16_t method_rcmp = 0;

    // custom options
    int16_t custom_passes = 1;
    int16_t write_ones = 1;
    int16_t write_zeros = 0;
    int16_t write_random = 0;
    int16_t write_sector_number = 0;
    int16_t pattern_length = int16_t(sizeof default_initials - 1);
    char pattern_text[52] = {};

    // range and position
    uint64_t source_start = 0;
    uint64_t destination_start = 0;
    uint64_t destination_finish = 0;     // 0: the whole disk
    uint64_t current_sector = 0;

    // pass counters and transfer size
    int16_t pass_total = 0;
    int16_t pass_index = 0;
    int16_t sectors_per_transfer = 0;

    // how the last method run ended: set by the method runner and the passes
    MethodEnd method_end = method_no_pass;
    int16_t ended_in_pass = 0;          // 1-based, of pass_total, when stopped

    // the time the passes have taken
    SessionClock clock{};
    // the wall clock at the confirmation and when the last pass ended, for
    // the dates the documents print
    LocalTime started_at{};
    LocalTime ended_at{};

    ErrorList errors{};

    // a session that erased the disk through its own firmware
    FirmwareFacts firmware{};
};

extern WipeSession session;
extern DriveSummary drive_table[max_drives];

// The per-session reset, at start-up and each time a disk is chosen.
inline void clear_session_range()
{
    session.source_start = 0;
    session.destination_start = 0;
    session.destination_finish = 0;
    session.errors.error_count = 0;
    for (auto& kept : session.errors.every_failed) kept.clear();
    session.firmware = FirmwareFacts{};
}
