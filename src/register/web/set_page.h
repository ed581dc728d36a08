// A set's page: every fact of its record, the report's text, the hashes,
// the signature's status and a link to each file.
#pragma once
#include "platform/http_server.h"
#include "register/store.h"

HttpAnswer set_page(Store& store, const std::string& id);

// The report's bytes (code page 437, CR LF) as UTF-8 lines.
std::string report_text(const std::string& cp437);
