// Uploads checked and kept, queries answered, files given back. Every
// answer but a file is JSON or a one-line reason.
#include "register/api.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <regex>

#include <nlohmann/json.hpp>

#include "register/tokens.h"

using nlohmann::ordered_json;

namespace {

// Sets are posted to and listed at this path; a file lies below it as /id/name.
const std::string sets_path = "/api/v1/sets";

HttpAnswer reason(int status, const std::string& text)
{
    HttpAnswer a;
    a.status = status;
    a.content_type = "text/plain; charset=utf-8";
    // One line, whatever the reason quotes.
    std::string line = text;
    // A reason may quote what the client sent, such as a query value. Each CR or LF becomes a
    // blank, so the final newline is the only one.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    a.body = line + "\n";
    // Stops a browser from guessing another type for text that may quote the request.
    a.headers.push_back({"X-Content-Type-Options", "nosniff"});
    return a;
}

HttpAnswer json_answer(int status, const ordered_json& body)
{
    HttpAnswer a;
    a.status = status;
    // Without the replace handler, dump throws on text that is not valid UTF-8; with it the bad
    // bytes become the replacement character. The -1 keeps the JSON on one line.
    a.body = body.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
    a.headers.push_back({"X-Content-Type-Options", "nosniff"});
    return a;
}

// 0 when the request's token may do what it asks; else the answer.
HttpAnswer authorise(Register& r, const HttpRequest& req, const std::string& role, TokenRow& who)
{
    // The store is asked for the token's hash, not the token, and an empty token never gets that
    // far. On success who is filled, and keep later takes the site from it.
    if (req.bearer.empty() || !store_token(*r.store, token_hash(req.bearer), who)) {
        HttpAnswer a = reason(401, "a valid token is needed");
        a.headers.push_back({"WWW-Authenticate", "Bearer"});
        return a;
    }
    // Upload tokens sit on every stick: they never read. Read tokens never write.
    if (who.role != role)
        return reason(403, role == "upload" ? "a read token cannot send sets" : "an upload token cannot read");
    return {};
}

ordered_json files_json(const CheckedSet& s)
{
    // Starts as an object, so a set without files gives {} and not null.
    ordered_json files = ordered_json::object();
    for (const auto& [name, hash] : s.hashes) files[name] = hash;
    return files;
}

HttpAnswer keep(Register& r, const HttpRequest& req, const TokenRow& who)
{
    if (!req.multipart) return reason(400, "the set must be sent as multipart/form-data");
    std::vector<SetFile> files;
    for (const HttpPart& p : req.parts) files.push_back({p.name, p.bytes});
    CheckedSet set;
    // check_set both judges the files and fills set, so set is used only once wrong has come back
    // empty. The site comes from the token, not from anything in the upload.
    std::string wrong = check_set(r.schema, files, store_keys(*r.store), who.site, r.require_signed, set);
    if (!wrong.empty()) return reason(400, wrong);
    std::string error;
    KeepResult kept = store_keep(*r.store, set, files, who.site, utc_now(), error);
    ordered_json body = {{"id", set.id}, {"files", files_json(set)}};
    switch (kept) {
    // Sending the same set again gives 200 with the same body as the first 201, so a client unsure
    // of its upload can repeat it. The same id with different bytes is a 409.
    case KeepResult::kept: return json_answer(201, body);
    case KeepResult::already_there: return json_answer(200, body);
    case KeepResult::other_bytes: return reason(409, "the register holds set " + set.id + " with other bytes");
    case KeepResult::failed: break;
    }
    // The store's own error goes to the log; the client gets a general line.
    std::fprintf(stderr, "velqor-register: set %s not kept: %s\n", set.id.c_str(), error.c_str());
    return reason(500, "the store could not keep the set");
}

bool is_date(const std::string& s)
{
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    // regex_match wants the whole string to fit, so exactly ten characters pass. It tests the
    // form, not the calendar.
    return std::regex_match(s, date);
}

bool positive_number(const std::string& s, long long max, long long& out)
{
    // Eighteen digits always fit a long long, so stoll cannot overflow; allowing digits only also
    // rules out signs and blanks. With max 1000, "1000" passes, while "0" and "1001" fail at the
    // range test.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoll(s);
    return out >= 1 && out <= max;
}

// The query's parameters; a one-line reason when one is not understood.
std::string read_query(const HttpRequest& req, SetQuery& q)
{
    for (const auto& [k, v] : req.query) {
        long long n = 0;
        if (k == "serial") q.serial = v;
        else if (k == "id") q.id = v;
        else if (k == "verdict") q.verdict = v;
        else if (k == "kind") q.kind = v;
        else if (k == "from" || k == "to") {
            // A whole timestamp is taken at its date.
            std::string date = v.substr(0, 10);
            // v was cut to ten characters, so a time after the date is ignored. A shorter value
            // stays whole and fails here.
            if (!is_date(date)) return k + " is not an ISO 8601 date: " + v;
            (k == "from" ? q.from : q.to) = date;
        } else if (k == "limit") {
            if (!positive_number(v, 1000, n)) return "limit must be 1 to 1000";
            q.limit = static_cast<int>(n);
        } else if (k == "cursor") {
            // The number a previous answer gave as Next-Cursor; it becomes the bound for the next
            // page.
            if (!positive_number(v, 999999999999999999LL, n)) return "not a cursor: " + v;
            q.before = n;
        } else {
            // Refused and not skipped: a misspelt filter would otherwise return an unfiltered list
            // that looks like a match.
            return "unknown parameter: " + k;
        }
    }
    return {};
}

ordered_json text_or_null(const std::string& s) { return s.empty() ? ordered_json(nullptr) : ordered_json(s); }

HttpAnswer list(Register& r, const HttpRequest& req)
{
    SetQuery q;
    std::string wrong = read_query(req, q);
    if (!wrong.empty()) return reason(400, wrong);
    std::vector<StoredSet> found;
    std::string error;
    if (!store_find(*r.store, q, found, error)) {
        std::fprintf(stderr, "velqor-register: a search failed: %s\n", error.c_str());
        return reason(500, "the store could not be searched");
    }
    // Starts as an array, so a search that finds nothing answers [] and not null.
    ordered_json out = ordered_json::array();
    for (const StoredSet& s : found)
        out.push_back({{"id", s.set.id},
                       {"kind", s.set.kind},
                       {"verdict", s.set.verdict},
                       {"start", s.set.start},
                       {"end", s.set.end},
                       {"received", s.received},
                       {"site", s.site},
                       {"signature", s.set.signature},
                       {"fingerprint", text_or_null(s.set.fingerprint)},
                       {"serials", s.set.serials},
                       {"files", files_json(s.set)}});
    HttpAnswer a = json_answer(200, out);
    // A full page may have more behind it, so the seq of its last set is handed out as the next
    // cursor. If the sets end exactly there, the next page is empty and carries no header. A
    // shorter page is the last.
    if (static_cast<int>(found.size()) == q.limit)
        a.headers.push_back({"Next-Cursor", std::to_string(found.back().seq)});
    return a;
}

std::string content_type_of(const std::string& name)
{
    auto ends = [&](const char* ext) {
        std::string e = ext;
        // The length test comes first: for a name shorter than the ending the subtraction would
        // wrap and compare would throw. Case counts, so ".rpt" is not taken for a report.
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".pdf")) return "application/pdf";
    if (ends(".json")) return "application/json";
    if (ends(".RPT")) return "text/plain; charset=IBM437";
    if (ends(".sig")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

HttpAnswer file(Register& r, const std::string& id, const std::string& name)
{
    HttpAnswer a;
    // The name is checked before it reaches the store or the quoted header below. A bad name and a
    // missing file get the same 404.
    if (!plain_file_name(name) || !store_file(*r.store, id, name, a.body)) return reason(404, "no such file in the register");
    a.status = 200;
    a.content_type = content_type_of(name);
    // The bytes came from an upload, so a browser is told to save them, not to guess their type,
    // to run nothing in them and to keep no cached copy.
    a.headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Content-Security-Policy", "default-src 'none'; sandbox"},
                 {"Cache-Control", "no-store"}};
    return a;
}

}

// Makes the same two checks, in the same order, as the POST branch of register_answer; a change to
// one belongs in the other.
HttpAnswer register_admit(Register& r, const HttpRequest& req)
{
    TokenRow who;
    HttpAnswer refused = authorise(r, req, "upload", who);
    if (refused.status) return refused;
    if (req.path != sets_path) return reason(404, "no such path");
    return {};
}

HttpAnswer register_answer(Register& r, const HttpRequest& req)
{
    TokenRow who;
    if (req.method == "POST") {
        HttpAnswer refused = authorise(r, req, "upload", who);
        if (refused.status) return refused;
        if (req.path != sets_path) return reason(404, "no such path");
        return keep(r, req, who);
    }
    // Whatever is not a POST is treated as a read. The token is tested before the path, so a
    // caller without one gets 401 even for a path that does not exist.
    HttpAnswer refused = authorise(r, req, "read", who);
    if (refused.status) return refused;
    if (req.path == sets_path) return list(r, req);
    const std::string head = sets_path + "/";
    if (req.path.compare(0, head.size(), head) == 0) {
        std::string rest = req.path.substr(head.size());
        size_t slash = rest.find('/');
        // Exactly one slash may remain: "AB/x.pdf" splits into id "AB" and name "x.pdf". None, or
        // a second one, falls through to the 404.
        if (slash != std::string::npos && rest.find('/', slash + 1) == std::string::npos)
            return file(r, rest.substr(0, slash), rest.substr(slash + 1));
    }
    return reason(404, "no such path");
}

std::string utc_now()
{
    using namespace std::chrono;
    auto now = system_clock::now();
    time_t seconds = system_clock::to_time_t(now);
    // Taken from the same now as the seconds; a second clock reading could fall into the next
    // second.
    long ms = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    char text[64];
    // tm counts years from 1900 and months from 0, so month 4 prints as 05. The zero padding, 45
    // ms as .045, keeps the fields at fixed widths.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, ms);
    return text;
}
