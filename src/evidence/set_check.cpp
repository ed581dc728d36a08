// The checks of a set and the statement a record makes.
#include "evidence/set_check.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Only the word VALID gives status 0. A name is added after a blank: ALTERED with A.pdf gives
// "evidence: ALTERED A.pdf" and status 1.
EvidenceVerdict verdict(const std::string& word, const std::string& name = {})
{
    EvidenceVerdict v;
    v.status = word == "VALID" ? 0 : 1;
    v.line = "evidence: " + word + (name.empty() ? "" : " " + name);
    return v;
}

// A value that is not a string reads as empty, the same as a missing one. Each line-break
// character becomes its own blank, so CR LF leaves two.
std::string one_line(const Json& v)
{
    if (!v.is_string()) return {};
    std::string s = v.get<std::string>();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Missing keys and non-objects give a shared null value, so lookups can be nested without checks
// between them. The result refers into the object passed in, which must outlive it.
const Json& at(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_from_civil(long y, long m, long d)
{
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // the sum comes to 0.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Fails on a non-digit or at the end of the string, so callers need no length check of their own;
// value is then only partly built.
bool digits(const std::string& s, size_t at, size_t n, long& value)
{
    value = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Whether a set signed at `signed_at` (ISO 8601 with its zone) was signed on
// or after the day `revoked`, in its own zone or in UTC: the day a key
// leaked counts against it wherever the clock stood. A time that cannot be
// read counts as after.
bool signed_on_or_after(const std::string& signed_at, const std::string& revoked)
{
    long y, mo, d, h, mi, s, oh, om, ry, rm, rd;
    if (!digits(revoked, 0, 4, ry) || !digits(revoked, 5, 2, rm) || !digits(revoked, 8, 2, rd)) return true;
    if (signed_at.size() != 25 || !digits(signed_at, 0, 4, y) || !digits(signed_at, 5, 2, mo) ||
        !digits(signed_at, 8, 2, d) || !digits(signed_at, 11, 2, h) || !digits(signed_at, 14, 2, mi) ||
        !digits(signed_at, 17, 2, s) || !digits(signed_at, 20, 2, oh) || !digits(signed_at, 23, 2, om) ||
        (signed_at[19] != '+' && signed_at[19] != '-'))
        return true;
    long revoked_day = days_from_civil(ry, rm, rd);
    long local_day = days_from_civil(y, mo, d);
    // Local time minus the offset is UTC. 2026-02-28T23:30:00-02:00 is 01:30 on 1 March in UTC, so
    // a key revoked on 2026-03-01 counts as revoked through utc_day although the local day is
    // earlier.
    long offset = (oh * 60 + om) * (signed_at[19] == '+' ? 1 : -1);
    long minutes = local_day * 1440 + h * 60 + mi - offset;
    // Integer division rounds towards zero, so times before 1970 need the shift to round down:
    // minute -1 belongs to day -1, not day 0.
    long utc_day = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    return local_day >= revoked_day || utc_day >= revoked_day;
}

// The record's entry for one of its set's files against the statement's line of it.
bool file_entry_stated(const Json& entry, const Statement& s)
{
    // A missing entry, or a name the statement does not list, counts as not stated.
    const Json& file = at(entry, "file");
    const Json& hash = at(entry, "sha256");
    if (!file.is_string() || !hash.is_string()) return false;
    for (const StatementFile& f : s.files)
        if (f.name == file.get<std::string>()) return f.sha256 == hash.get<std::string>();
    return false;
}

}

bool statement_file_name(const std::string& name, const std::string& sig_name)
{
    // For A1.sig the names allowed are A1.RPT, A1.pdf and A1.json, matched by case. The .sig must
    // be given as a bare name, since a slash or backslash in its stem refuses every file.
    if (!ends_with(sig_name, ".sig")) return false;
    std::string stem = sig_name.substr(0, sig_name.size() - 4);
    if (stem.empty() || stem.find_first_of("/\\") != std::string::npos) return false;
    for (const char* extension : {".RPT", ".pdf", ".json"})
        if (name == stem + extension) return true;
    return false;
}

bool statement_of_record(const std::string& record_json, Statement& out, std::string& error)
{
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    Json r = Json::parse(record_json, nullptr, false);
    if (r.is_discarded() || !r.is_object()) {
        error = "the record is not a JSON object";
        return false;
    }
    Statement s;
    s.schema = one_line(at(r, "schema"));
    s.kind = one_line(at(r, "kind"));
    s.id = one_line(at(r, "id"));
    s.verdict = one_line(at(r, "verdict"));
    s.end = one_line(at(r, "end"));
    struct Fact {
        const char* key;
        const char* object;
        const char* field;
    };
    // Each row gives the statement's key and where the record keeps its value. check_files
    // compares facts by position, so the order of the rows matters.
    std::vector<Fact> facts;
    if (s.kind == "wipe" || s.kind == "firmware_erase" || s.kind == "verification")
        facts = {{"disk_model", "disk", "model"}, {"disk_serial", "disk", "serial"}};
    else if (s.kind == "mirror")
        facts = {{"source_model", "source", "model"}, {"source_serial", "source", "serial"},
                 {"target_model", "target", "model"}, {"target_serial", "target", "serial"}};
    else if (s.kind == "machine")
        facts = {{"host_serial", "host", "serial"}};
    else {
        error = "the record's kind is unknown";
        return false;
    }
    // A fact absent from the record is kept with an empty value and is not an error.
    for (const Fact& f : facts) s.facts.push_back({f.key, one_line(at(at(r, f.object), f.field))});
    out = s;
    return true;
}

bool check_signature(bool present, const std::string& sig_bytes, const std::string& sig_name,
                     const std::string& given_pem, const std::vector<TrustedKey>& trusted, Statement& statement,
                     EvidenceVerdict& out)
{
    if (!present) {
        out = verdict("UNSIGNED");
        return false;
    }
    SignatureFile sig;
    std::string error;
    if (!parse_signature_file(sig_bytes, sig, error)) {
        out = verdict("ALTERED", sig_name);
        return false;
    }
    // The key of the .sig's fingerprint, --key's first; a revocation in
    // trusted_keys holds for it however it was given.
    std::string pem, revoked;
    // The given key is used only if its fingerprint is the .sig's; otherwise the trusted keys may
    // still supply one.
    if (!given_pem.empty() && public_key_fingerprint(given_pem, error) == sig.fingerprint) pem = given_pem;
    for (const TrustedKey& k : trusted) {
        if (k.fingerprint != sig.fingerprint) continue;
        if (pem.empty()) pem = k.pem;
        // When several entries share the fingerprint, the earliest revocation wins. Comparing as
        // text gives date order for days written year first.
        if (!k.revoked.empty() && (revoked.empty() || k.revoked < revoked)) revoked = k.revoked;
    }
    if (pem.empty()) {
        out = verdict("UNKNOWN KEY");
        return false;
    }
    Statement s;
    // The signature is verified first, so the statement is parsed only once the key is known to
    // have signed those bytes.
    if (!signature_verifies(pem, sig.statement, sig.signature) || !parse_statement(sig.statement, s, error)) {
        out = verdict("ALTERED", sig_name);
        return false;
    }
    // The signing time comes from the signed statement, so this test has to follow the
    // verification.
    if (!revoked.empty() && signed_on_or_after(s.signed_at, revoked)) {
        out = verdict("REVOKED KEY");
        return false;
    }
    // A statement the key signed covers its own set's files and no others.
    for (const StatementFile& f : s.files)
        if (!statement_file_name(f.name, sig_name)) {
            out = verdict("ALTERED", sig_name);
            return false;
        }
    // A revoked key gets this far only if the stated signing time is before the revocation day;
    // the verdict is then VALID with a note.
    out = verdict("VALID");
    if (!revoked.empty())
        out.note = "evidence: the key was revoked on " + revoked + "; the set says it was signed at " + s.signed_at +
                   ", which is the set's own claim: the register's receipt time is the independent date";
    statement = s;
    return true;
}

// The first failure decides the verdict, in the statement's order. When all checks pass, out is
// returned as it came in, which keeps the note from check_signature.
EvidenceVerdict check_files(const Statement& statement, const std::vector<EvidenceFile>& files, EvidenceVerdict out)
{
    const EvidenceFile* record = nullptr;
    for (size_t i = 0; i < statement.files.size(); ++i) {
        const StatementFile& stated = statement.files[i];
        // Files are paired with the statement by position, so a list that is too short or in
        // another order is ALTERED under the stated name.
        if (i >= files.size() || files[i].name != stated.name) return verdict("ALTERED", stated.name);
        const EvidenceFile& f = files[i];
        if (!f.present) return verdict("MISSING", f.name);
        if (!f.readable || sha256_hex_of(f.bytes) != stated.sha256) return verdict("ALTERED", f.name);
        if (ends_with(f.name, ".json")) record = &f;
    }
    // Without a .json file there is no record to compare, so the first stated file is named, if
    // there is one.
    if (!record) return verdict("ALTERED", statement.files.empty() ? std::string() : statement.files[0].name);

    // Every hash matched: only now is the record read.
    Statement stated;
    std::string error;
    // Parsed here as well because statement_of_record keeps only the statement's fields, while the
    // loop over keys needs the file entries.
    Json r = Json::parse(record->bytes, nullptr, false);
    if (!statement_of_record(record->bytes, stated, error) || stated.schema != statement.schema ||
        stated.kind != statement.kind || stated.id != statement.id || stated.verdict != statement.verdict ||
        stated.end != statement.end || stated.facts.size() != statement.facts.size())
        return verdict("ALTERED", record->name);
    // The sizes were found equal above, so one index serves both lists.
    for (size_t i = 0; i < stated.facts.size(); ++i)
        if (stated.facts[i].key != statement.facts[i].key || stated.facts[i].value != statement.facts[i].value)
            return verdict("ALTERED", record->name);
    // The record names its set's other files with the hashes the statement signs,
    // and the statement covers those and the record, nothing else.
    std::vector<const char*> keys = statement.kind == "machine" ? std::vector<const char*>{"certificate"}
                                                                : std::vector<const char*>{"report", "certificate"};
    // Starts at 1 for the record itself. A machine set must come to 2 files and the other kinds to
    // 3, so a wipe statement listing a fourth file is ALTERED.
    size_t covered = 1;
    for (const char* key : keys) {
        if (!file_entry_stated(at(r, key), statement)) return verdict("ALTERED", record->name);
        ++covered;
    }
    if (covered != statement.files.size()) return verdict("ALTERED", record->name);
    return out;
}
