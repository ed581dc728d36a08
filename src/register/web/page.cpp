/*
 * Builds the HTML frame and headers that the other pages are wrapped in, and decides whether a
 * request may read. error_page and see_other both go through html_page, so they carry the same
 * headers. Page bodies arrive as finished HTML, so callers run html_escaped over each value before
 * joining it in. web_reader comes before a page is built: it turns the cookie into a stored token
 * row and hands back either an empty answer or the page to send instead.
 */
#include "register/web/page.h"

#include "register/tokens.h"
#include "register/web/login.h"

// One pass over the source, so the & of an inserted entity is not escaped again: "<b>" gives
// "&lt;b&gt;". Both kinds of quote are replaced, since values also land inside attributes.
std::string html_escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string url_escaped(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that b >> 4 style shifts stay within 0 to 15 for bytes above 0x7F; a negative
    // char would index outside hex. Text is escaped byte by byte: a UTF-8 é, bytes C3 A9, becomes
    // "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The title is escaped here but the body goes in as it is. signed_in decides only whether the Sign
// out button is drawn; it checks nothing.
HttpAnswer html_page(int status, const std::string& title, const std::string& body, bool signed_in)
{
    HttpAnswer a;
    a.status = status;
    a.content_type = "text/html; charset=utf-8";
    // No script, no frame, no fetch from anywhere else: only this server's style sheet and forms.
    a.headers = {{"Content-Security-Policy", "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                                             "frame-ancestors 'none'; base-uri 'none'"},
                 {"X-Content-Type-Options", "nosniff"},
                 {"X-Frame-Options", "DENY"},
                 {"Referrer-Policy", "no-referrer"},
                 {"Cache-Control", "no-store"}};
    std::string logout = signed_in ? "<form method=\"post\" action=\"/logout\" class=\"logout\"><button>Sign out</button></form>"
                                   : "";
    a.body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<link rel=\"stylesheet\" href=\"/style.css\"><title>" +
             html_escaped(title) + " - Velqor register</title></head>\n<body><header><a href=\"/\">Velqor register</a>" +
             logout + "</header>\n<main>\n" + body + "</main></body></html>\n";
    return a;
}

HttpAnswer error_page(int status, const std::string& what)
{
    // Keeps the default signed_in, so someone refused for an upload token still gets the Sign out
    // button and can drop that cookie.
    return html_page(status, "Error", "<p class=\"error\">" + html_escaped(what) + "</p>\n");
}

HttpAnswer see_other(const std::string& where)
{
    HttpAnswer a = html_page(303, "Moved", "<p><a href=\"" + html_escaped(where) + "\">Go on</a></p>\n");
    // Added to the headers html_page has set, not assigned over them. The path goes into the
    // header unescaped, so it must already be a valid URL; the body's link is for a client that
    // does not follow the 303.
    a.headers.push_back({"Location", where});
    return a;
}

const char* verdict_tone(const std::string& verdict)
{
    // The strings must match exactly, capitals included. Anything not named here, an empty or new
    // verdict too, falls through to "bad", so an unknown result is never shown in green.
    if (verdict == "ERASED" || verdict == "MATCH" || verdict == "EXACT") return "good";
    if (verdict == "INCOMPLETE") return "partial";
    return "bad";
}

HttpAnswer web_reader(Store& store, const HttpRequest& req)
{
    auto cookie = req.cookies.find(reader_cookie);
    TokenRow who;
    // No cookie, an empty one and an unknown token all get the same form with no reason given. The
    // tests run left to right, so the iterator is not read when the cookie is absent and the store
    // is asked only for a value that is there.
    if (cookie == req.cookies.end() || cookie->second.empty() || !store_token(store, token_hash(cookie->second), who))
        return login_page(401, "");
    // Upload tokens sit on every stick: they never read.
    if (who.role != "read") return error_page(403, "An upload token cannot read the register.");
    // The default answer means "go on": the caller has to look at its status before building a
    // page.
    return {};
}

// The certificate's colours: green, amber, red.
const char* const style_sheet = R"css(
body { font-family: sans-serif; margin: 0; color: #111; background: #fafafa; }
header { background: #1d2b3a; color: #fff; padding: .6em 1em; display: flex; justify-content: space-between; align-items: center; }
header a { color: #fff; text-decoration: none; font-weight: bold; }
main { padding: 1em; max-width: 80em; }
form.search { display: grid; grid-template-columns: repeat(auto-fill, minmax(12em, 1fr)); gap: .5em 1em; margin-bottom: 1em; }
form.search label { display: flex; flex-direction: column; font-size: .9em; }
input, select, button { font-size: 1em; padding: .3em; }
.buttons { display: flex; gap: .5em; align-items: end; }
.table { overflow-x: auto; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border: 1px solid #ccc; padding: .3em .5em; text-align: left; vertical-align: top; }
th { background: #eef1f4; }
td.hash { font-family: monospace; word-break: break-all; }
.verdict { font-weight: bold; padding: .1em .4em; color: #fff; white-space: nowrap; }
.good { background: #0d7326; }
.partial { background: #b86b00; }
.bad { background: #bf1414; }
.status-VALID { color: #0d7326; font-weight: bold; }
.status-UNKNOWN, .status-UNSIGNED { color: #b86b00; font-weight: bold; }
.status-ALTERED { color: #bf1414; font-weight: bold; }
pre.report { background: #fff; border: 1px solid #ccc; padding: .5em; overflow-x: auto;
             font-family: "DejaVu Sans Mono", monospace; line-height: 1.2; }
.error { color: #bf1414; font-weight: bold; }
form.logout button { font-size: .85em; }
form.login { display: flex; flex-direction: column; gap: .5em; max-width: 24em; }
)css";
