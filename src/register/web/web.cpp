// The page's routes. Only the style sheet and the login form are answered
// without a read token.
#include "register/web/web.h"

#include "register/web/login.h"
#include "register/web/page.h"
#include "register/web/search.h"
#include "register/web/set_page.h"

// Tries the routes from top to bottom and returns the first that matches, so their order decides
// what needs a token: a route below the web_reader call is reached only when that call lets the
// request pass.
HttpAnswer web_answer(Register& r, const HttpRequest& req)
{
    Store& store = *r.store;
    if (req.method == "GET" && req.path == "/style.css") {
        HttpAnswer a;
        a.status = 200;
        a.content_type = "text/css; charset=utf-8";
        a.body = style_sheet;
        a.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "max-age=3600"}};
        return a;
    }
    if (req.path == "/login") return req.method == "POST" ? log_in(store, req) : login_page(200, "");
    if (req.path == "/logout" && req.method == "POST") return log_out(req);
    // A status of 0 means web_reader lets the request pass; any other answer goes back as it is.
    HttpAnswer refused = web_reader(store, req);
    if (refused.status) return refused;
    if (req.method != "GET") return error_page(405, "Only pages are read here.");
    if (req.path == "/") return search_page(store, req);
    if (req.path == "/export.csv") return csv_export(store, req);
    const std::string head = "/sets/";
    // "/sets/ab/x.txt" leaves "ab/x.txt", cut at index 2 into the id "ab" and the name "x.txt". A
    // further slash matches nothing and falls through to the 404.
    if (req.path.compare(0, head.size(), head) == 0) {
        std::string rest = req.path.substr(head.size());
        size_t slash = rest.find('/');
        if (slash == std::string::npos) return set_page(store, rest);
        if (rest.find('/', slash + 1) == std::string::npos)
            return register_file_answer(r, rest.substr(0, slash), rest.substr(slash + 1));
    }
    return error_page(404, "No such page.");
}
