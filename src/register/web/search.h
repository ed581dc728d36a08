// The search: the form's fields read into a query, the result table and the
// same rows as CSV for an asset system.
#pragma once
#include "platform/http_server.h"
#include "register/store.h"

// The query of the form's fields (empty ones ignored); a one-line reason
// when a field is not understood.
std::string web_query(const HttpRequest& req, SetQuery& q);
// The query again as URL parameters, `cursor` left out.
std::string query_text(const SetQuery& q);

// A CSV cell: quoted when it holds a comma, a quote or a line break, and
// with a ' before it when it begins as a spreadsheet formula would (=, +,
// -, @, a tab or a CR), so an asset system takes it as text.
std::string csv_cell(const std::string& v);

HttpAnswer search_page(Store& store, const HttpRequest& req);
HttpAnswer csv_export(Store& store, const HttpRequest& req);
