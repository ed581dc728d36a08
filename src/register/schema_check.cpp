// A validator for the keywords of JSON Schema 2020-12 the record schema
// uses: $defs and local $ref, type, properties, required,
// additionalProperties false, items, enum, const, oneOf, minimum, pattern.
#include "register/schema_check.h"

#include <cmath>
#include <set>

using nlohmann::json;

namespace {

// Checks JSON against a schema in two stages. load_schema parses the schema and check_schema walks
// it once, compiling its patterns and refusing a keyword that is not in this list, since one
// silently ignored would let wrong records pass. schema_violation then has violation walk schema
// and record together and return the first mismatch as text, empty when there is none. violation
// reads keyword values without testing their form again, so a RecordSchema has to come from
// load_schema.
const std::set<std::string> known_keywords = {
    "$schema", "$id", "title", "description", "$defs", "$ref", "type", "properties", "required",
    "additionalProperties", "items", "enum", "const", "oneOf", "minimum", "pattern"};

const std::set<std::string> known_types = {"object", "array", "string", "integer", "number", "boolean", "null"};

// Follows only the form #/$defs/name: for #/$defs/disk it looks up disk. What comes after the
// prefix is taken as one key, not as a longer path. Null for any other form or a missing name.
const json* resolve(const json& root, const std::string& ref)
{
    const std::string head = "#/$defs/";
    if (ref.compare(0, head.size(), head) != 0) return nullptr;
    auto defs = root.find("$defs");
    if (defs == root.end() || !defs->is_object()) return nullptr;
    auto it = defs->find(ref.substr(head.size()));
    return it == defs->end() ? nullptr : &*it;
}

// Walks a schema and those nested in it. `root` stays the whole document for looking up refs,
// `where` grows into the path shown in errors, and `out` collects the compiled patterns.
bool check_schema(const json& root, const json& s, const std::string& where, RecordSchema& out, std::string& error)
{
    if (!s.is_object()) {
        error = where + ": a schema must be an object";
        return false;
    }
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        std::string at = where + "/" + k;
        if (!known_keywords.count(k)) {
            error = at + ": keyword not supported";
            return false;
        }
        bool ok = true;
        // The target only has to exist here. It is not followed, so a definition that refers to
        // itself does not loop; the walk through $defs checks the definitions themselves.
        if (k == "$ref") ok = v.is_string() && resolve(root, v.get<std::string>());
        else if (k == "type") {
            if (v.is_string()) ok = known_types.count(v.get<std::string>()) > 0;
            else if (v.is_array() && !v.empty())
                for (const json& t : v) ok = ok && t.is_string() && known_types.count(t.get<std::string>());
            else ok = false;
        } else if (k == "properties" || k == "$defs") {
            ok = v.is_object();
            if (ok)
                for (auto p = v.begin(); p != v.end(); ++p)
                    if (!check_schema(root, p.value(), at + "/" + p.key(), out, error)) return false;
        } else if (k == "required") {
            ok = v.is_array();
            if (ok)
                for (const json& r : v) ok = ok && r.is_string();
        } else if (k == "additionalProperties") ok = v.is_boolean() && !v.get<bool>();
        else if (k == "items") {
            if (!check_schema(root, v, at, out, error)) return false;
        } else if (k == "enum") ok = v.is_array() && !v.empty();
        else if (k == "oneOf") {
            ok = v.is_array() && !v.empty();
            if (ok)
                for (size_t i = 0; i < v.size(); ++i)
                    if (!check_schema(root, v[i], at + "/" + std::to_string(i), out, error)) return false;
        } else if (k == "minimum") ok = v.is_number();
        else if (k == "pattern") {
            ok = v.is_string();
            // A pattern is compiled once per distinct text and shared by each place that uses it.
            // One the regex library rejects makes the whole schema fail to load, not a later
            // record.
            if (ok && !out.patterns.count(v.get<std::string>())) {
                try {
                    out.patterns[v.get<std::string>()] =
                        std::make_shared<std::regex>(v.get<std::string>(), std::regex::ECMAScript);
                } catch (const std::regex_error&) {
                    ok = false;
                }
            }
        } else if (k == "$schema" || k == "$id" || k == "title" || k == "description") ok = v.is_string();
        if (!ok) {
            error = at + ": value not supported";
            return false;
        }
    }
    return true;
}

bool has_type(const json& v, const std::string& t)
{
    if (t == "object") return v.is_object();
    if (t == "array") return v.is_array();
    if (t == "string") return v.is_string();
    if (t == "boolean") return v.is_boolean();
    if (t == "null") return v.is_null();
    // Integers count as numbers too.
    if (t == "number") return v.is_number();
    // 2020-12 counts 1.0 as an integer.
    if (t == "integer")
        return v.is_number_integer() ||
               (v.is_number_float() && std::isfinite(v.get<double>()) && std::floor(v.get<double>()) == v.get<double>());
    return false;
}

// For a list such as ["string", "null"] this gives "string or null".
std::string type_names(const json& t)
{
    if (t.is_string()) return t.get<std::string>();
    std::string out;
    for (const json& n : t) out += (out.empty() ? "" : " or ") + n.get<std::string>();
    return out;
}

// JSON Pointer escapes of a property name.
std::string pointer_part(const std::string& key)
{
    // The name a/b~c becomes a~1b~0c, so a slash within a name is not read as a step in the path.
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string where_text(const std::string& where) { return where.empty() ? "/" : where; }

std::string violation(const RecordSchema& schema, const json& s, const json& v, const std::string& where, int depth);

// A schema with its $ref followed, as far as refs lead (at most a few).
const json& followed(const json& root, const json& s)
{
    // Eight steps bound a ref that circles; what is returned may then still hold a $ref. Keywords
    // standing beside a $ref are left behind, which is acceptable as the result only helps to
    // choose and explain an error.
    const json* at = &s;
    for (int i = 0; i < 8 && at->contains("$ref"); ++i) {
        const json* next = resolve(root, (*at)["$ref"].get<std::string>());
        if (!next) break;
        at = next;
    }
    return *at;
}

// A oneOf's branch that the instance names by its const properties (the
// record's kind): its own violation is the reason worth telling.
const json* branch_named(const json& root, const json& branches, const json& v)
{
    if (!v.is_object()) return nullptr;
    for (const json& branch : branches) {
        const json& b = followed(root, branch);
        auto props = b.find("properties");
        if (props == b.end()) continue;
        // Both flags are needed: `all` alone would pick a branch with no const at all. With kind
        // "machine" in the record, the branch whose kind is const "machine" is picked even if the
        // rest of the record is wrong.
        bool named = false, all = true;
        for (auto p = props->begin(); p != props->end(); ++p) {
            auto c = p.value().find("const");
            if (c == p.value().end()) continue;
            named = true;
            auto have = v.find(p.key());
            all = all && have != v.end() && *have == *c;
        }
        if (named && all) return &b;
    }
    return nullptr;
}

// A $ref that leads back to itself ends at the depth limit instead of the stack's.
std::string violation(const RecordSchema& schema, const json& s, const json& v, const std::string& where, int depth)
{
    // Each step into a ref, property, item or branch adds one, so deeply nested records count
    // towards the limit too.
    if (depth > 256) return "at " + where_text(where) + ": the schema nests too deep";
    // The keywords beside a $ref still apply, so a match here goes on to the rest. The dereference
    // relies on check_schema having resolved each ref at load time.
    if (auto ref = s.find("$ref"); ref != s.end()) {
        std::string r = violation(schema, *resolve(schema.root, ref->get<std::string>()), v, where, depth + 1);
        if (!r.empty()) return r;
    }
    if (auto t = s.find("type"); t != s.end()) {
        bool ok = false;
        if (t->is_string()) ok = has_type(v, t->get<std::string>());
        else
            for (const json& n : *t) ok = ok || has_type(v, n.get<std::string>());
        if (!ok) return "at " + where_text(where) + ": expected " + type_names(*t);
    }
    if (auto c = s.find("const"); c != s.end() && v != *c)
        return "at " + where_text(where) + ": must be " + c->dump();
    if (auto e = s.find("enum"); e != s.end()) {
        bool ok = false;
        for (const json& x : *e) ok = ok || v == x;
        if (!ok) return "at " + where_text(where) + ": must be one of " + e->dump();
    }
    // Like pattern and required, this says nothing about values of another type; refusing those is
    // left to `type`.
    if (auto m = s.find("minimum"); m != s.end() && v.is_number() && v.get<double>() < m->get<double>())
        return "at " + where_text(where) + ": below the minimum " + m->dump();
    // regex_search accepts a match anywhere in the string, so a pattern for the whole value needs
    // ^ and $. The lookup finds its entry because loading compiled it.
    if (auto p = s.find("pattern"); p != s.end() && v.is_string() &&
        !std::regex_search(v.get<std::string>(), *schema.patterns.at(p->get<std::string>())))
        return "at " + where_text(where) + ": does not match " + p->dump();
    if (v.is_object()) {
        if (auto r = s.find("required"); r != s.end())
            for (const json& name : *r)
                if (!v.contains(name.get<std::string>()))
                    return "at " + where_text(where) + ": " + name.get<std::string>() + " is required";
        auto props = s.find("properties");
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::string at = where + "/" + pointer_part(it.key());
            // Only the properties of this same schema count: one declared behind a $ref beside
            // additionalProperties is still refused. The contains test also has to come first, as
            // [] on a const object needs the key to exist.
            if (props != s.end() && props->contains(it.key())) {
                std::string r = violation(schema, (*props)[it.key()], it.value(), at, depth + 1);
                if (!r.empty()) return r;
            } else if (s.contains("additionalProperties")) {
                return "at " + at + ": not allowed";
            }
        }
    }
    if (v.is_array())
        if (auto items = s.find("items"); items != s.end())
            for (size_t i = 0; i < v.size(); ++i) {
                // The index becomes part of the path, so the first element of disks is reported as
                // /disks/0.
                std::string r = violation(schema, *items, v[i], where + "/" + std::to_string(i), depth + 1);
                if (!r.empty()) return r;
            }
    if (auto one = s.find("oneOf"); one != s.end()) {
        // Every branch is tried, since a second match is as wrong as none. Returning on a single
        // match skips nothing, because oneOf is the last keyword looked at.
        size_t matches = 0;
        for (const json& b : *one)
            if (violation(schema, b, v, where, depth + 1).empty()) ++matches;
        if (matches == 1) return {};
        if (matches > 1) return "at " + where_text(where) + ": matches more than one of oneOf";
        // The reasons found while counting were dropped, so the branch the record names is run
        // again for its own. This changes the message only when no branch matched.
        if (const json* b = branch_named(schema.root, *one, v)) return violation(schema, *b, v, where, depth + 1);
        return "at " + where_text(where) + ": matches none of oneOf";
    }
    return {};
}

}

// Builds in a local schema and moves it over at the end, so a failed load leaves `out` as it was.
bool load_schema(const std::string& text, RecordSchema& out, std::string& error)
{
    RecordSchema s;
    s.root = json::parse(text, nullptr, false);
    if (s.root.is_discarded()) {
        error = "the schema is not JSON";
        return false;
    }
    // `s` is both read and filled here: the walk reads its root and adds only to its patterns.
    if (!check_schema(s.root, s.root, "", s, error)) {
        error = "the schema at " + error;
        return false;
    }
    out = std::move(s);
    return true;
}

std::string schema_violation(const RecordSchema& schema, const json& record)
{
    // The walk starts at the root with an empty path, which where_text shows as "/".
    return violation(schema, schema.root, record, "", 0);
}
