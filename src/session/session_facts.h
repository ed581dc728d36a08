// What one session was and did, gathered once when it ends: the disks'
// identity and geometry, the range, the method, the times, the result and
// the failures. The report, the certificate and the record only format it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drive/hidden_area.h"
#include "drive/identify.h"
#include "drive/sector_ranges.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "session/method_table.h"
#include "session/session.h"

struct DiskFacts {
    uint16_t bios_drive = 0;
    // As the disk gave them (CP437, padding kept), the serial whole; for
    // an ATA or unidentified disk, the fields of its record's block.
    IdentityFields identity;
    std::string location;           // device or image path, UTF-8; empty where none
    DriveSummary summary{};         // its entry of drive_table
    uint16_t bios_heads = 0;        // the BIOS's geometry, 08h
    uint16_t bios_sectors = 0;
    int16_t heads = 0;              // the record's geometry, for positions
    int16_t sectors_per_track = 0;
    HiddenArea hidden{};
    bool image_file = false;        // a disk image, not a device
    uint64_t tail_bytes = 0;        // an image's bytes past its last whole sector
};

struct FailedSector {
    uint64_t lba;
    bool read_side;                 // a source read; otherwise the wiped disk
    FailureKind kind;
    Chs chs;                        // by the geometry of the disk it failed on
};

// Distinct failed sectors of one kind, first to last, consecutive ones as
// one: drive/sector_ranges.h's SectorRange.

struct SessionFacts {
    DiskFacts source, destination;
    bool has_source = false, has_destination = false;

    uint64_t source_start = 0;
    uint64_t destination_start = 0;
    uint64_t destination_finish = 0;    // the range's end, exclusive
    uint64_t finish = 0;                // where the passes stood: current_sector

    const Method* method = nullptr;
    int16_t passes_planned = 0;         // with the comparison read-back mode adds
    int16_t compare_passes = 0;         // that comparison: 0 or 1
    bool read_back = false;             // /V
    bool copy_compared = false;         // a copy whose target was read back and compared
    bool single_sector = false;         // /1
    FirmwareFacts firmware{};           // when the disk erased itself through its firmware
    MethodEnd end = method_no_pass;
    int16_t ended_in_pass = 0;
    int16_t passes_done = 0;            // passes that ran to the end of the range
    uint64_t sectors_covered = 0;       // sectors of the range some write pass went over
    uint64_t sectors_written = 0;       // sector writes of every pass together

    int64_t elapsed = 0;                // seconds the passes took
    LocalTime started_at{};             // the wall clock at the confirmation
    LocalTime ended_at{};               // and when the last pass ended
    DosDateTime written_at{};           // the DOS clock when the report was written
    LocalTime made_at{};                // the same instant, with its zone, for documents

    uint64_t failure_count = 0;         // every failure, counted past the list's end
    std::vector<FailedSector> failures; // the listed ones, in the order they failed
    // Every failed sector of the wiped disk by kind (write, verify), the
    // listed ones and those past the list's end.
    std::vector<SectorRange> every_failed[2];
};

// Which disks a gathering describes.
constexpr uint8_t facts_source = 1, facts_destination = 2;

// The facts of the session that just ended, from the session record, the
// drive table, the identification, the hidden areas and one BIOS 08h
// request for each disk described.
SessionFacts gather_session_facts(const DriveRecord& source, const DriveRecord& destination, uint8_t disks);

// The distinct failed sectors of the wiped disk of one kind, as ranges:
// every one the session kept, past the list's end too.
std::vector<SectorRange> failed_ranges(const SessionFacts& f, FailureKind kind);
uint64_t range_sectors(const std::vector<SectorRange>& ranges);
