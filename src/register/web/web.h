// The register's web page: plain HTML made on the server, no script. Every
// page but the login form needs a read token, held in a cookie the login
// form sets.
#pragma once
#include "register/api.h"

HttpAnswer web_answer(Register& r, const HttpRequest& req);
