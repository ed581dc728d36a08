/*
 * Defines the shared session state and folds each failed sector into ranges that neither overlap
 * nor touch.
 */
#include "session/session.h"

#include <iterator>

#include "session/disks.h"

WipeSession session;
DriveSummary drive_table[max_drives];
SessionDisks session_disks;

void keep_failed_sector(ErrorList& e, uint64_t lba, FailureKind kind)
{
    std::map<uint64_t, uint64_t>& kept = e.every_failed[kind == failure_verify];
    // The range at or before the sector, and the one just after it.
    auto after = kept.upper_bound(lba);
    if (after != kept.begin()) {
        auto at = std::prev(after);
        if (at->second >= lba) return;
        if (at->second + 1 == lba) {
            at->second = lba;
            // With 5-7 and 9-9 kept, sector 8 extends the first range, then absorbs the second:
            // 5-9.
            if (after != kept.end() && after->first == lba + 1) {
                at->second = after->second;
                kept.erase(after);
            }
            return;
        }
    }
    // The map's key is the range's first sector, so growing downwards means erasing and
    // reinserting.
    if (after != kept.end() && after->first == lba + 1) {
        uint64_t last = after->second;
        kept.erase(after);
        kept[lba] = last;
        return;
    }
    kept[lba] = lba;
}
