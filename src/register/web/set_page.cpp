/*
 * Shows one kept set: its facts, the leaves of its JSON record, its files with their hashes, and
 * its report as text. The set is looked up by id, its files are loaded and check_kept_set goes
 * over them before any HTML is built, because the problems it finds decide both the signature row
 * and the state beside each file. The same loaded bytes then serve the record and the report, so
 * what is shown is what was checked.
 */
#include "register/web/set_page.h"

#include <nlohmann/json.hpp>

#include "platform/cp437.h"
#include "register/check_store.h"
#include "register/web/page.h"

using nlohmann::ordered_json;

namespace {

bool ends_with(const std::string& s, const std::string& tail)
{
    // The size test comes first: for a shorter s the unsigned subtraction would wrap and compare
    // would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every leaf of the record, by its path.
void flatten(const ordered_json& j, const std::string& path, std::vector<std::pair<std::string, std::string>>& out)
{
    // The path grows on the way down: {"disk":[{"serial":"Z1"}]} gives "disk[1].serial" with "Z1".
    // An empty object leaves no row.
    if (j.is_object()) {
        for (const auto& [k, v] : j.items()) flatten(v, path.empty() ? k : path + "." + k, out);
    } else if (j.is_array()) {
        if (j.empty()) out.push_back({path, "(none)"});
        // Numbered from one for the reader, while j is indexed from zero.
        for (size_t i = 0; i < j.size(); ++i) flatten(j[i], path + "[" + std::to_string(i + 1) + "]", out);
    } else if (j.is_string()) {
        out.push_back({path, j.get<std::string>()});
    } else {
        // Numbers and booleans are shown as JSON writes them, such as 12 or true.
        out.push_back({path, j.is_null() ? "(not known)" : j.dump()});
    }
}

std::string row(const std::string& name, const std::string& cell_html)
{
    // Only the name is escaped. The cell is taken as HTML so that it can hold a span, and plain
    // values must be escaped by the caller.
    return "<tr><th>" + html_escaped(name) + "</th><td>" + cell_html + "</td></tr>\n";
}

std::string status_span(const std::string& status)
{
    // The first word picks the style class and the whole status is shown. Without a space find
    // gives npos, and substr then takes all of it.
    std::string word = status.substr(0, status.find(' '));
    return "<span id=\"signature\" class=\"status-" + word + "\">" + html_escaped(status) + "</span>";
}

}

std::string report_text(const std::string& cp437)
{
    std::string out, run;
    for (char c : cp437) {
        // Line ends and page breaks stay what they are; every other byte is the glyph the PC showed.
        if (c == '\n' || c == '\f' || c == '\r' || c == '\t') {
            // The bytes gathered so far are converted before the control character is handled,
            // which keeps the order. A CR adds nothing, so CR LF gives one line break; a form feed
            // gives one too.
            out += cp437_to_utf8(run);
            run.clear();
            if (c == '\n' || c == '\f') out += '\n';
            if (c == '\t') out += '\t';
        } else {
            run += c;
        }
    }
    // Text after the last control character is still in run.
    return out + cp437_to_utf8(run);
}

HttpAnswer set_page(Store& store, const std::string& id)
{
    SetQuery q;
    q.id = id;
    q.limit = 1;
    std::vector<StoredSet> found;
    std::string error;
    if (!store_find(store, q, found, error)) return error_page(500, "The store could not be searched.");
    // The id comes from the request; error_page escapes it.
    if (found.empty()) return error_page(404, "The register holds no set " + id + ".");
    const StoredSet& s = found.front();
    std::vector<SetFile> files;
    store_set_files(store, s.set.id, files);
    std::vector<StoreProblem> problems;
    // Runs at each view, against the keys enrolled at that time.
    check_kept_set(s, files, store_keys(store), problems);
    auto problem_of = [&](const std::string& name) -> std::string {
        // Only the first problem recorded for a file is shown beside it.
        for (const StoreProblem& p : problems)
            if (p.file == name) return p.what;
        return {};
    };

    std::string link = "/sets/" + url_escaped(s.set.id) + "/";
    std::string body = "<h1>Set " + html_escaped(s.set.id) + "</h1>\n<div class=\"table\"><table id=\"facts\">\n";
    body += row("Verdict", "<span class=\"verdict " + std::string(verdict_tone(s.set.verdict)) + "\">" +
                               html_escaped(s.set.verdict) + "</span>");
    // One problem anywhere replaces the status stored with the set.
    body += row("Signature", status_span(problems.empty() ? s.set.signature : "ALTERED"));
    if (!s.set.fingerprint.empty()) body += row("Key fingerprint", html_escaped(s.set.fingerprint));
    body += row("Received", html_escaped(s.received));
    body += row("Sent by site", html_escaped(s.site));
    std::string record_name, report_name;
    for (const SetFile& f : files) {
        // The case must match, and of several files with the same ending the last one is taken.
        if (ends_with(f.name, ".json")) record_name = f.name;
        if (ends_with(f.name, ".RPT")) report_name = f.name;
    }
    for (const SetFile& f : files) {
        if (f.name != record_name) continue;
        // With exceptions turned off, a record that does not parse comes back discarded; its rows
        // are left out and the rest of the page still appears.
        ordered_json record = ordered_json::parse(f.bytes, nullptr, false);
        std::vector<std::pair<std::string, std::string>> leaves;
        if (!record.is_discarded()) flatten(record, "", leaves);
        for (const auto& [path, v] : leaves) body += row(path, html_escaped(v));
    }
    body += "</table></div>\n<h2>Files</h2>\n<div class=\"table\"><table id=\"files\"><thead><tr><th>File</th>"
            "<th>SHA-256</th><th>State</th></tr></thead><tbody>\n";
    // Goes through the hashes kept with the set, not the loaded files, so a file that could not be
    // loaded still has its row.
    for (const auto& [name, hash] : s.set.hashes) {
        std::string wrong = problem_of(name);
        body += "<tr><td><a href=\"" + link + url_escaped(name) + "\" download>" + html_escaped(name) +
                "</a></td><td class=\"hash\">" + html_escaped(hash) + "</td><td>" +
                (wrong.empty() ? std::string("as kept") : "<span class=\"status-ALTERED\">" + html_escaped(wrong) + "</span>") +
                "</td></tr>\n";
    }
    body += "</tbody></table></div>\n";
    for (const SetFile& f : files)
        if (f.name == report_name)
            body += "<h2>Report " + html_escaped(f.name) + "</h2>\n<pre class=\"report\" id=\"report\">" +
                    html_escaped(report_text(f.bytes)) + "</pre>\n";
    return html_page(200, "Set " + s.set.id, body);
}
