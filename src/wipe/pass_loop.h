// The loop the overwrite and verify passes share: the range, group by
// group, the sector-by-sector repetition of a failed group, the failure
// list, the progress updates and the stop checks.
#pragma once
#include <cstdint>

#include "drive/drive_record.h"

// pass_compare reads the range back and compares it with what the last
// overwrite pass wrote.
enum PassKind { pass_overwrite, pass_verify, pass_compare };

struct PassTexts {
    const char* name;           // on the status line
    const char* stop_title;
    const char* stop_question;
    const char* stopped;        // after the operator's OK
    const char* completed;      // after the method's last pass
};

// The verify pass's texts, which the comparison that stands in for it keeps.
extern const PassTexts verify_texts;

// Completes the range from the record and sets sectors_per_transfer.
// False, after telling the operator, when nothing could be transferred:
// an empty disk, or sectors too large for one transfer.
bool prepare_range(const DriveRecord& r);

// The passes of one call, from the status line on. 0 completed, 5 stopped.
int16_t run_passes(DriveRecord& r, PassKind kind, const PassTexts& texts);
