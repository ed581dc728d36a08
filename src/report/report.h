// The plain-text session report beside the program file.
#pragma once
#include "drive/drive_record.h"
#include "report/tool_documents.h"

// Asks whether to save, then writes the report of the kind the mode word's
// first letter selects (any case): "wipe", "verify", "copy" or "mirror".
// A report that cannot be written whole is told in a message box and leaves
// the previous report in place. On the boot image, a box after it says what
// was not kept, and a save to memory alone is told as keeping nothing. True
// when the report (and a wipe's certificate with it) was kept.
bool write_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode);
// True when the last save of the two above kept the report but not its
// certificate (or file set), as its box said.
bool last_report_kept_alone();
// The same for a verification or a copy ("verify", "mirror"): the report
// lists the failures `outcome` found, finishes at `finish` (the first sector
// the work did not reach) and brings its VERIFY-... or MIRROR-... file set.
bool write_tool_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode,
                               const ToolOutcome& outcome, uint64_t finish);

// The report of the session so far, written at once without asking and
// without the certificate; false when it could not be written whole.
bool save_session_report(const DriveRecord& source, const DriveRecord& destination, const char* mode);
