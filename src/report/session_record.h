// The machine-readable record of a session, from its facts.
#pragma once
#include "platform/session_record.h"
#include "report/certificate.h"

// The fields every kind of record shares: the id, program, host, audit
// fields, `disk` and the files.
SessionRecord record_basics(const DiskFacts& disk, const DocumentNames& names);
SessionRecord session_record(const SessionFacts& f, const DocumentNames& names);
