// The verifier's pass: a disk read in spans (or a spread sample of its
// sectors) and each sector held against what it should be.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "drive/range_read.h"
#include "drive/sector_ranges.h"

// What a disk should hold: a byte, a text, or what another disk holds.
enum ExpectKind { expect_none, expect_byte, expect_text, expect_same_as };

struct VerifyPlan {
    uint8_t drive;
    uint8_t other;              // expect_same_as: the other disk's BIOS drive
    DiskSize size;
    ExpectKind expect;
    uint8_t byte;
    std::string text;           // code page 437
    bool sample;
    uint64_t sample_count;      // sample: sectors in it, at most size.sectors
    uint64_t seed;
};

struct VerifyResult {
    uint64_t checked = 0;       // sectors read (or found unreadable)
    SectorRanges differ;        // read, and not what they should be
    SectorRanges unreadable;    // on the disk
    SectorRanges other_unreadable;  // on the other disk of --same-as
    int stop_signal = 0;        // the signal that stopped the pass, or 0
};

// Sector `i` of a sample of `count` (at most `total`) spread over `total`:
// one in each of `count` equal strips, at a place the seed decides, so that
// the sample rises and needs no memory. Every sector when count == total.
uint64_t sample_sector(uint64_t total, uint64_t count, uint64_t seed, uint64_t i);

// Whether sector `lba` holds the plan's byte or text. A text stands
// repeated from the sector's start, or (as the passes write it through the
// 32 KiB transfer buffer) from where the 32 KiB group it lies in puts it.
// `group` is one 32 KiB group of the pattern (expected_group).
std::vector<uint8_t> expected_group(const VerifyPlan& plan);
bool sector_matches(const VerifyPlan& plan, const std::vector<uint8_t>& group, const uint8_t* sector, uint64_t lba);

// Runs the pass; progress on standard error when it is a terminal. Stops
// between spans at an ending signal.
VerifyResult run_verify(const VerifyPlan& plan);
