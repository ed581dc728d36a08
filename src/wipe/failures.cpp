/*
 * Enters one failed sector in the session's error lists, then shows its position and the new error
 * count on the screen.
 */
#include "wipe/failures.h"

#include <cstdio>

#include "session/session.h"
#include "ui/console.h"
#include "ui/screen.h"
#include "wipe/progress.h"

void record_failure(WipeSession& ws, const DriveRecord& r, uint64_t s, PassKind kind)
{
    ErrorList& e = ws.errors;
    // Past max_errors the count still rises while the list stays as it is, so error_count can
    // exceed the entries held.
    if (e.error_count < max_errors) {
        // Stored negated: sector 100 becomes -100.
        e.error_sectors[e.error_count] = -int64_t(s);
        e.error_kinds[e.error_count] = kind == pass_overwrite ? failure_write : failure_verify;
    }
    ++e.error_count;
    keep_failed_sector(e, s, kind == pass_overwrite ? failure_write : failure_verify);
    Chs at = lba_to_chs(s, r.heads, r.sectors_per_track);
    console_window(1, 1, 80, 25);
    console_attribute(color_desktop);
    console_goto(60, 23);
    // Columns 60 to 79: the cylinder of a disk of petabytes would wrap the row.
    char pos[32];
    std::snprintf(pos, sizeof pos, "Pos: %-4u%-4u%-3u", unsigned(at.cylinder), unsigned(at.head), unsigned(at.sector));
    pos[20] = 0;
    console_printf("%s", pos);
    console_clear_eol();
    show_error_count(ws, 4);
}
