/*
 * Trades a posted token for a cookie that holds the same token; there is no separate session, and
 * web_reader hashes the cookie's value and looks it up again whenever it is called. log_in tests
 * shape, then store, then role, and answers with the form or a redirect. log_out only clears the
 * browser's cookie and leaves the token in the store as it was.
 */
#include "register/web/login.h"

#include "register/tokens.h"
#include "register/web/page.h"

const char* const reader_cookie = "velqor_reader";

namespace {

// Shared by log_in and log_out because a browser replaces a cookie only when name and path agree.
std::string cookie_attributes(const HttpRequest& req)
{
    return std::string("; Path=/; HttpOnly; SameSite=Strict") + (req.tls ? "; Secure" : "");
}

}

HttpAnswer login_page(int status, const std::string& why)
{
    std::string body = "<h1>Sign in</h1>\n";
    if (!why.empty()) body += "<p class=\"error\">" + html_escaped(why) + "</p>\n";
    body += "<form method=\"post\" action=\"/login\" class=\"login\">"
            "<label for=\"token\">Read token</label>"
            "<input type=\"password\" id=\"token\" name=\"token\" autocomplete=\"off\" required>"
            "<button type=\"submit\" id=\"sign-in\">Sign in</button></form>\n";
    return html_page(status, "Sign in", body, false);
}

HttpAnswer log_in(Store& store, const HttpRequest& req)
{
    auto given = req.form.find("token");
    // A missing field is treated as an empty token, which is refused below without asking the
    // store.
    std::string token = given == req.form.end() ? "" : given->second;
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r')) token.pop_back();
    TokenRow who;
    // A cookie's value cannot hold these; no token of ours does.
    bool plain = token.find_first_of(";, \t\"\\") == std::string::npos;
    if (token.empty() || !plain || !store_token(store, token_hash(token), who))
        return login_page(401, "That is not a token of this register.");
    if (who.role != "read") return login_page(403, "An upload token cannot read the register: give a read token.");
    HttpAnswer a = see_other("/");
    a.headers.push_back({"Set-Cookie", std::string(reader_cookie) + "=" + token + cookie_attributes(req)});
    return a;
}

HttpAnswer log_out(const HttpRequest& req)
{
    HttpAnswer a = see_other("/login");
    // An empty value with Max-Age=0 makes the browser drop the cookie at once.
    a.headers.push_back({"Set-Cookie", std::string(reader_cookie) + "=" + cookie_attributes(req) + "; Max-Age=0"});
    return a;
}
