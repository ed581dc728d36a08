// The login form: a read token taken once and kept in an HttpOnly,
// SameSite=Strict cookie (Secure under TLS), so no token is ever in a URL.
#pragma once
#include "platform/http_server.h"
#include "register/store.h"

extern const char* const reader_cookie;

// The form, with a line saying why it is shown again when `why` is not empty.
HttpAnswer login_page(int status, const std::string& why);
HttpAnswer log_in(Store& store, const HttpRequest& req);
HttpAnswer log_out(const HttpRequest& req);
