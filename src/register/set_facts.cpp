/*
 * Flattens a record's JSON into a list of field and value pairs, and holds the text helpers for
 * searching them. Missing or mistyped parts of a record are skipped rather than reported, so a
 * partial record still gives the facts it has. The order of the calls in `set_facts_of` matters,
 * because `fact_of` returns the first match.
 */
#include "register/set_facts.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

const char* const searched_fact_fields[4] = {"model", "host", "customer", "operator"};

namespace {

// Membership is tested before each lookup because indexing a const json object with an absent key
// is undefined. Anything but a string gives an empty text.
std::string text_at(const json& j, const char* a, const char* b = nullptr)
{
    if (!j.is_object() || !j.contains(a)) return {};
    const json& v = b ? (j[a].is_object() && j[a].contains(b) ? j[a][b] : json()) : j[a];
    return v.is_string() ? v.get<std::string>() : std::string();
}

void add(SetFacts& out, const std::string& field, const std::string& value)
{
    // Empty values are left out, so an empty result from `fact_of` means the field is absent.
    if (!value.empty()) out.push_back({field, value});
}

void add_disk(SetFacts& out, const json& disk, const std::string& label)
{
    if (!disk.is_object()) return;
    std::string model = text_at(disk, "model"), serial = text_at(disk, "serial");
    add(out, "model", model);
    // The space goes in only when both parts exist: model `X1` and serial `S9` labelled `from`
    // give `from X1 S9`.
    std::string line = model + (model.empty() || serial.empty() ? "" : " ") + serial;
    add(out, "disk", label.empty() ? line : label + " " + line);
}

}

SetFacts set_facts_of(const std::string& record_json)
{
    SetFacts out;
    json r = json::parse(record_json, nullptr, false);
    if (!r.is_object()) return out;
    if (r.contains("disk")) add_disk(out, r["disk"], "");
    if (r.contains("source")) add_disk(out, r["source"], "from");
    if (r.contains("target")) add_disk(out, r["target"], "to");
    if (r.contains("disks") && r["disks"].is_array())
        for (const json& d : r["disks"])
            if (d.is_object() && d.contains("disk")) add_disk(out, d["disk"], "");
    std::string host = text_at(r, "host", "name");
    // The host's serial stands in when it has no name.
    add(out, "host", host.empty() ? text_at(r, "host", "serial") : host);
    add(out, "customer", text_at(r, "audit", "customer"));
    add(out, "operator", text_at(r, "audit", "operator"));
    add(out, "method", text_at(r, "method", "name"));
    add(out, "category", text_at(r, "nist_sp_800_88", "category"));
    return out;
}

std::string fact_of(const SetFacts& facts, const std::string& field)
{
    for (const auto& [f, v] : facts)
        if (f == field) return v;
    return {};
}

std::string upper_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string like_escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // `50%_a` becomes `50\%\_a`.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}
