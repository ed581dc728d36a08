// The register's interface: what each request is answered.
#pragma once
#include <string>

#include "platform/http_server.h"
#include "register/schema_check.h"
#include "register/store.h"

struct Register {
    Store* store = nullptr;
    RecordSchema schema;
    bool require_signed = false;
};

// A POST before its body: 401 without a known token, 403 for a read token.
// Status 0 lets the upload go on.
HttpAnswer register_admit(Register& r, const HttpRequest& req);
HttpAnswer register_answer(Register& r, const HttpRequest& req);

// The time now in UTC, ISO 8601 to the millisecond.
std::string utc_now();
