// The machine-readable record of a session, from its facts.
#pragma once
#include "platform/session_record.h"
#include "report/certificate.h"

SessionRecord session_record(const SessionFacts& f, const DocumentNames& names);
