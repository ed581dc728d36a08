/*
 * Hashes a few copied sectors of both disks into the map, and later reads the same sectors again
 * to compare. take_samples spreads its picks from the first copied sector to the last and steps
 * past those the map lists as failed; samples_hold stops at the first one that changed or can no
 * longer be read. Both read one sector at a time through a single buffer.
 */
#include "copy/copy_samples.h"

#include <algorithm>

#include "drive/range_read.h"
#include "platform/documents.h"
#include "platform/dos.h"

namespace {

// Must stay at 2 or more: the spacing divides by one less.
constexpr uint64_t sample_count = 8;
constexpr uint64_t search = 64;     // sectors looked at past a failed one for a good one

// The SHA-256 of one sector, or empty when it cannot be read.
std::string sector_digest(uint8_t drive, uint64_t lba, uint32_t bytes, uint8_t* buffer)
{
    SectorRanges unreadable;
    if (read_range(drive, lba, 1, bytes, buffer, unreadable) != 0) return {};
    return sha256_hex(std::string(reinterpret_cast<const char*>(buffer), bytes));
}

// Owns its block, so copying is forbidden: two owners would free it twice. `data` is null when
// there was no memory, which users must check.
struct Sector {
    uint8_t* data;
    explicit Sector(uint32_t bytes) : data(static_cast<uint8_t*>(dos_alloc(bytes))) {}
    ~Sector() { dos_free(data); }
    Sector(const Sector&) = delete;
    Sector& operator=(const Sector&) = delete;
};

}

void take_samples(uint8_t source, uint8_t target, uint32_t sector_bytes, CopyMap& map)
{
    map.samples.clear();
    if (map.copied == 0) return;
    Sector buffer(sector_bytes);
    if (!buffer.data) return;
    uint64_t last_taken = UINT64_MAX;
    for (uint64_t i = 0; i < sample_count; ++i) {
        // With 701 sectors copied the picks are 0, 100, 200 and so on to 700, the last one copied.
        uint64_t lba = (map.copied - 1) * i / (sample_count - 1);
        // Short copies give the same pick repeatedly. With 3 copied, the picks 0, 0, 0 become 0,
        // 1, 2, and the later ones reach `end` and are skipped.
        if (last_taken != UINT64_MAX && lba <= last_taken) lba = last_taken + 1;
        uint64_t end = std::min(map.copied, lba + search);
        while (lba < end && (holds_sector(map.unreadable, lba) || holds_sector(map.write_errors, lba))) ++lba;
        if (lba >= end) continue;
        MapSample s{lba, sector_digest(source, lba, sector_bytes, buffer.data),
                    sector_digest(target, lba, sector_bytes, buffer.data)};
        // Set even when a hash failed, so the next pick moves on and does not try that sector
        // again.
        last_taken = lba;
        if (!s.source_sha256.empty() && !s.target_sha256.empty()) map.samples.push_back(s);
    }
}

bool samples_hold(uint8_t source, uint8_t target, uint32_t sector_bytes, const CopyMap& map, std::string& why)
{
    Sector buffer(sector_bytes);
    if (!buffer.data) {
        why = "no memory to read the map's samples";
        return false;
    }
    for (const MapSample& s : map.samples) {
        for (bool of_source : {true, false}) {
            std::string now = sector_digest(of_source ? source : target, s.lba, sector_bytes, buffer.data);
            // An unreadable sector gives an empty hash, which matches no stored one that
            // take_samples made.
            if (now == (of_source ? s.source_sha256 : s.target_sha256)) continue;
            why = "sector " + std::to_string(s.lba) + " of the " + (of_source ? "source" : "target") +
                  (now.empty() ? " can no longer be read" : " is not what it was when the map was written");
            return false;
        }
    }
    return true;
}
