/*
 * Reads the request's fields into a SetQuery, runs it through store_find and writes the rows as an
 * HTML table or as CSV. One table of fields drives the form, the parsing and the link to the next
 * page, so the three stay in step. Both outputs page with a cursor: the seq of the last row
 * becomes the upper bound of the next query. That works only while store_find returns the newest
 * sets first. web_query must run before the form is drawn, since the form shows what it filled in.
 */
#include "register/web/search.h"

#include <regex>

#include "register/web/page.h"

namespace {

bool is_date(const std::string& s)
{
    // regex_match covers the whole string, so "2024-05-01" passes while "2024-5-1" or a date with
    // a time after it does not. Only the shape is tested, not the calendar.
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
    return std::regex_match(s, date);
}

struct Field {
    const char* name;
    const char* label;
    // A pointer to the member, so one loop can read or write whichever string of the query the row
    // names.
    std::string SetQuery::*text;
    bool date = false;
};

// A row added here gets an input in the form, is accepted by web_query and is carried along by
// query_text.
const Field text_fields[] = {
    {"serial", "Serial (start)", &SetQuery::serial},   {"model", "Model", &SetQuery::model},
    {"host", "Host", &SetQuery::host},                 {"customer", "Customer", &SetQuery::customer},
    {"operator", "Operator", &SetQuery::operator_name}, {"from", "From (date)", &SetQuery::from, true},
    {"to", "To (date)", &SetQuery::to, true},
};

// These only fill the drop-downs: web_query takes any verdict or kind, and one not listed is
// passed on to the store.
const char* const verdicts[] = {"ERASED", "INCOMPLETE", "FAILED", "MATCH", "EXACT", "DIFFERS"};
const char* const kinds[] = {"wipe", "firmware_erase", "verification", "mirror", "machine"};

// Names and options are written unescaped, so they must be constants of the code. When chosen
// equals no option, none is marked and the browser shows the first, "any".
std::string select(const char* name, const char* label, const char* const* options, size_t count,
                   const std::string& chosen)
{
    std::string out = std::string("<label>") + label + "<select name=\"" + name + "\"><option value=\"\">any</option>";
    for (size_t i = 0; i < count; ++i)
        out += std::string("<option") + (chosen == options[i] ? " selected" : "") + ">" + options[i] + "</option>";
    return out + "</select></label>";
}

std::string search_form(const SetQuery& q)
{
    std::string out = "<form method=\"get\" action=\"/\" class=\"search\">";
    // The value comes from the request and is escaped; the name and label come from the table.
    for (const Field& f : text_fields)
        out += std::string("<label>") + f.label + "<input name=\"" + f.name + "\" id=\"" + f.name + "\" value=\"" +
               html_escaped(q.*f.text) + "\"" + (f.date ? " type=\"date\"" : "") + "></label>";
    out += select("verdict", "Verdict", verdicts, std::size(verdicts), q.verdict);
    out += select("kind", "Kind", kinds, std::size(kinds), q.kind);
    // The CSV button sends the same fields to another address through formaction, so the export
    // follows what is in the form at that moment.
    out += "<div class=\"buttons\"><button type=\"submit\" id=\"search\">Search</button>"
           "<button type=\"submit\" formaction=\"/export.csv\" id=\"export\">CSV</button></div></form>\n";
    return out;
}

std::string join(const std::vector<std::string>& parts, const char* between)
{
    std::string out;
    // The separator goes in only once there is text before it: "A1" and "B2" with ", " give "A1,
    // B2", and no parts give an empty string.
    for (const std::string& p : parts) out += (out.empty() ? "" : between) + p;
    return out;
}

// A field may occur more than once among the facts, as with several disks; all its values are
// taken in their order, where fact_of gives a single string.
std::string all_of(const SetFacts& facts, const std::string& field, const char* between)
{
    std::vector<std::string> values;
    for (const auto& [f, v] : facts)
        if (f == field) values.push_back(v);
    return join(values, between);
}


std::string csv_line(const std::vector<std::string>& cells)
{
    std::string out;
    // The comma depends on the index, not on the text so far, so an empty cell keeps its column:
    // "a", "", "c" give "a,,c".
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csv_cell(cells[i]);
    return out + "\r\n";
}

}

std::string csv_cell(const std::string& v)
{
    std::string cell = v;
    // The apostrophe goes on before the quoting test, so it ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1". A plain negative number such as -5 gets one too.
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' ||
                          cell[0] == '\r'))
        cell = "'" + cell;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    // A quote inside a quoted cell is doubled: 3.5" disk becomes "3.5"" disk".
    for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Fills q as it goes and stops at the first field it cannot read, so after a refusal q holds only
// what was read before it.
std::string web_query(const HttpRequest& req, SetQuery& q)
{
    for (const auto& [k, v] : req.query) {
        // A browser submits the form's blank inputs too; skipped here, they set no condition and
        // are not checked, even under an unknown name.
        if (v.empty()) continue;
        bool known = false;
        for (const Field& f : text_fields)
            if (k == f.name) {
                q.*f.text = v;
                known = true;
            }
        if (k == "verdict") q.verdict = v;
        else if (k == "kind") q.kind = v;
        else if (k == "cursor") {
            // At most 18 digits, which fit a long long, so stoll below cannot throw for range; the
            // digits-only test rules out signs, spaces and letters.
            if (v.size() > 18 || v.find_first_not_of("0123456789") != std::string::npos) return "Not a page of results: " + v;
            q.before = std::stoll(v);
        } else if (!known) return "Unknown field: " + k;
    }
    if (!q.from.empty() && !is_date(q.from)) return "From is not a date (YYYY-MM-DD): " + q.from;
    if (!q.to.empty() && !is_date(q.to)) return "To is not a date (YYYY-MM-DD): " + q.to;
    return {};
}

std::string query_text(const SetQuery& q)
{
    std::string out;
    auto add = [&](const char* name, const std::string& v) {
        // The & is written only between parameters, so a query with no conditions gives an empty
        // string; search_page relies on that when it adds the cursor.
        if (!v.empty()) out += (out.empty() ? "" : "&") + std::string(name) + "=" + url_escaped(v);
    };
    for (const Field& f : text_fields) add(f.name, q.*f.text);
    add("verdict", q.verdict);
    add("kind", q.kind);
    return out;
}

HttpAnswer search_page(Store& store, const HttpRequest& req)
{
    SetQuery q;
    // The limit is not a form field, so the request cannot change it.
    q.limit = 50;
    std::string wrong = web_query(req, q);
    std::string body = "<h1>Sets</h1>\n" + search_form(q);
    // The form comes back with the values read so far, above the reason.
    if (!wrong.empty()) return html_page(400, "Search", body + "<p class=\"error\">" + html_escaped(wrong) + "</p>\n");
    std::vector<StoredSet> found;
    std::string error;
    if (!store_find(store, q, found, error)) return error_page(500, "The store could not be searched.");
    if (found.empty()) return html_page(200, "Search", body + "<p id=\"none\">No set matches.</p>\n");
    body += "<div class=\"table\"><table id=\"results\"><thead><tr><th>Received</th><th>Date</th><th>Host</th>"
            "<th>Disk</th><th>Serial</th><th>Method</th><th>Category</th><th>Verdict</th><th>Signed</th></tr></thead><tbody>\n";
    for (const StoredSet& s : found) {
        // Not HTML-escaped as well: url_escaped leaves only letters, digits, %, -, _, . and ~,
        // none of which can end the attribute.
        std::string link = "/sets/" + url_escaped(s.set.id);
        body += "<tr><td><a href=\"" + link + "\">" + html_escaped(s.received) + "</a></td><td>" +
                html_escaped(s.set.end.substr(0, 10)) + "</td><td>" + html_escaped(fact_of(s.facts, "host")) + "</td><td>" +
                html_escaped(all_of(s.facts, "disk", "; ")) + "</td><td class=\"serial\">" +
                html_escaped(join(s.set.serials, ", ")) + "</td><td>" + html_escaped(fact_of(s.facts, "method")) +
                "</td><td>" + html_escaped(fact_of(s.facts, "category")) + "</td><td><span class=\"verdict " +
                verdict_tone(s.set.verdict) + "\">" + html_escaped(s.set.verdict) + "</span></td><td>" +
                (s.set.signature == "UNSIGNED" ? "no" : html_escaped(s.set.signature)) + "</td></tr>\n";
    }
    body += "</tbody></table></div>\n";
    // A full page is the only sign that more may follow. With exactly 50 matches the link is still
    // shown and leads to a page saying that none match.
    if (static_cast<int>(found.size()) == q.limit) {
        std::string rest = query_text(q);
        // Joined first and escaped after, so serial=Z1&cursor=120 stands in the attribute as
        // serial=Z1&amp;cursor=120.
        body += "<p><a id=\"next\" href=\"/?" + html_escaped(rest + (rest.empty() ? "" : "&") + "cursor=" +
                                                             std::to_string(found.back().seq)) +
                "\">Older sets</a></p>\n";
    }
    return html_page(200, "Search", body);
}

HttpAnswer csv_export(Store& store, const HttpRequest& req)
{
    SetQuery q;
    std::string wrong = web_query(req, q);
    if (!wrong.empty()) return error_page(400, wrong);
    // The size of one round, not of the export. A cursor in the request still counts, and the
    // export then starts below it.
    q.limit = 1000;
    std::string out = csv_line({"id", "received", "date", "kind", "site", "host", "customer", "operator", "disk", "model",
                                "serial", "method", "category", "verdict", "signature"});
    // With 2300 matches the rounds bring 1000, 1000 and 300 rows. The lines gather in memory and
    // are sent only at the end, so an error in a later round gives an error page and not a cut-off
    // file.
    for (;;) {
        std::vector<StoredSet> page;
        std::string error;
        if (!store_find(store, q, page, error)) return error_page(500, "The store could not be searched.");
        for (const StoredSet& s : page)
            out += csv_line({s.set.id, s.received, s.set.end.substr(0, 10), s.set.kind, s.site, fact_of(s.facts, "host"),
                             fact_of(s.facts, "customer"), fact_of(s.facts, "operator"), all_of(s.facts, "disk", "; "),
                             all_of(s.facts, "model", "; "), join(s.set.serials, "; "), fact_of(s.facts, "method"),
                             fact_of(s.facts, "category"), s.set.verdict, s.set.signature});
        // A short page ends the loop, an empty one included, so back() below is never called on an
        // empty vector.
        if (static_cast<int>(page.size()) < q.limit) break;
        q.before = page.back().seq;
    }
    HttpAnswer a;
    a.status = 200;
    a.content_type = "text/csv; charset=utf-8";
    a.body = out;
    a.headers = {{"Content-Disposition", "attachment; filename=\"velqor-sets.csv\""},
                 {"X-Content-Type-Options", "nosniff"},
                 {"Cache-Control", "no-store"}};
    return a;
}
