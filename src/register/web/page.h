// What every page shares: escaping, the frame around a page's body, the
// headers that keep a browser from running or fetching anything else.
#pragma once
#include <string>

#include "platform/http_server.h"
#include "register/store.h"

// Text made safe inside HTML, in an element or a quoted attribute.
std::string html_escaped(const std::string& text);
// Text made safe inside a URL's query.
std::string url_escaped(const std::string& text);

// A whole page: the title, the body's HTML, a status.
HttpAnswer html_page(int status, const std::string& title, const std::string& body, bool signed_in = true);
// A page that says what went wrong, and nothing else.
HttpAnswer error_page(int status, const std::string& what);
// 303 to `where` on this server.
HttpAnswer see_other(const std::string& where);

// The class of a verdict's colour, as the certificate shows it: good,
// partial or bad.
const char* verdict_tone(const std::string& verdict);

// The read token of the request's cookie, checked; 0 when it may read, else
// the answer (the login form, or 403 for an upload token).
HttpAnswer web_reader(Store& store, const HttpRequest& req);

extern const char* const style_sheet;
