// The report of a command-line program (the verifier, the copier): the
// verify or mirror kind of the session report, written beside the program
// without a question, since a script asked for it.
#pragma once
#include <cstdint>
#include <string>

#include "drive/sector_ranges.h"
#include "report/tool_documents.h"
#include "session/session.h"

// Clears the session's failures for a new report.
void clear_report_failures();
// One failed sector: of the source (a read, printed as a read error) or of
// the destination (a write, or a verification that found it different).
void add_report_failure(uint64_t lba, bool source_side, FailureKind kind);

// Every sector of `list` so, in its order.
void add_report_failures(const SectorRanges& list, bool source_side, FailureKind kind);

enum ToolReportResult : uint8_t { tool_report_written, tool_report_failed, tool_documents_failed };

// Writes the kind `mode` selects ("verify", "mirror") for BIOS drives
// `source` and `destination` (0 for none), over sectors from 0 to `finish`,
// taking `elapsed` seconds, then its file set saying what `outcome` found.
// The report's path in `path`. tool_report_failed: not written whole (the
// old report then stays); tool_documents_failed: the report was written but
// none of the set.
ToolReportResult write_tool_report(const char* mode, uint8_t source, uint8_t destination, uint64_t finish,
                                   int64_t elapsed, const std::string& program_path, const ToolOutcome& outcome,
                                   std::string& path);
