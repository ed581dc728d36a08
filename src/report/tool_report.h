// The report of a command-line program (the verifier, the copier): the
// verify or mirror kind of the session report, written beside the program
// without a question, since a script asked for it.
#pragma once
#include <cstdint>
#include <string>

#include "report/tool_documents.h"

// The session's failures from what `outcome` found, in disk order, so that
// the list's cut at its size drops the disk's last sectors and never a kind
// of failure: a verification's differing and unreadable sectors as read
// errors of the one disk; a copy's unreadable source sectors as read errors,
// the target's unwritten and differing ones as write and verify errors.
void set_report_failures(const ToolOutcome& outcome);

enum ToolReportResult : uint8_t { tool_report_written, tool_report_failed, tool_documents_failed };

// Writes the kind `mode` selects ("verify", "mirror") for BIOS drives
// `source` and `destination` (0 for none), with the failures `outcome`
// found, from sector 0 to `finish`, the first sector the work did not reach
// (the disk's size when it reached the end, as a wipe's report gives it),
// taking `elapsed` seconds, then its file set. The report's path in `path`.
// tool_report_failed: not written whole (the old report then stays);
// tool_documents_failed: the report was written but none of the set.
ToolReportResult write_tool_report(const char* mode, uint8_t source, uint8_t destination, uint64_t finish,
                                   int64_t elapsed, const std::string& program_path, const ToolOutcome& outcome,
                                   std::string& path);
