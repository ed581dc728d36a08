// The file set a verification or a copy leaves beside the program, as a
// saved wipe does: VERIFY-YYYYMMDD-HHMMSS-80h[-SERIAL].RPT, .pdf, .json
// named after the verified disk, MIRROR-... after the copy's target. The
// certificate and the record say what was checked, against what, how, and
// what was found; they claim no sanitization of their own.
#pragma once
#include <cstdint>
#include <string>

#include "drive/sector_ranges.h"
#include "platform/certificate.h"
#include "platform/session_record.h"
#include "report/certificate.h"
#include "report/evidence.h"
#include "session/session_facts.h"

struct ToolOutcome {
    bool mirror = false;            // else a verification
    std::string checked;            // "every sector" or "a sample of 100 of 2048 sectors, spread"
    std::string against;            // "the pattern zeros", "disk 81h (/dev/sdb)"
    std::string how;                // how the sectors were read and compared
    bool sample = false;
    uint64_t seed = 0;
    uint64_t sectors_checked = 0;   // read, or found unreadable
    uint64_t sectors_planned = 0;
    bool stopped = false;           // ended before every planned sector
    bool sizes_differ = false;      // a verification against a disk of another size
    uint64_t tail_bytes = 0;        // of the verified disk, or the copy's source: not read
    SectorRanges differ;            // read, and not what they should be
    SectorRanges unreadable;        // a copy: the source's, written as zeros
    SectorRanges write_failed;      // a copy: the target's
    bool compared = false;          // a copy: its target was read back and compared
};

// MATCH, DIFFERS or INCOMPLETE for a verification; EXACT, DIFFERS or
// INCOMPLETE for a copy.
VerdictText tool_verdict(const ToolOutcome& o);
// The verdict's word in lower case, as the tools' last line of standard output says it.
std::string verdict_line_word(const VerdictText& v);

// The facts' source is the verified disk, or the copy's source; a copy's
// target is the destination.
Certificate tool_certificate(const SessionFacts& f, const ToolOutcome& o, const DocumentNames& names);
SessionRecord tool_record(const SessionFacts& f, const ToolOutcome& o, const DocumentNames& names);

// Writes the three files, `report_text` byte for byte as the .RPT, all or
// none, never replacing; false when they could not all be written.
bool save_tool_documents(const SessionFacts& f, const ToolOutcome& o, const std::string& report_text);
