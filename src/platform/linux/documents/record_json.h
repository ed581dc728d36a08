// The session's record as JSON text.
#pragma once
#include <string>

#include "platform/session_record.h"

// Indented JSON with the record's fields in a fixed order; texts that are
// not valid UTF-8 are repaired rather than refused.
std::string record_json(const SessionRecord& r);
