// The check of an arriving set, before a byte of it is kept.
#include "register/record_set.h"

#include <regex>
#include <set>

#include "evidence/signature_file.h"

using nlohmann::json;

namespace {

// Decides whether an uploaded set may be kept and gathers what is stored beside its files.
// check_set goes from file names and hashes to the record and its schema, then to the files the
// record names, and last to the signature; the first failure ends it with its reason. Later steps
// lean on earlier ones: the record's name gives the stem each other file must have, and both
// record and signature are compared with hashes computed here from the bytes. Schema and keys are
// passed in, and nothing is written to a store.
std::string extension_of(const std::string& name)
{
    // The last dot counts and stays in the result: a.b.json gives .json. Case matters, so .JSON is
    // not taken for a record.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

// The file's extension for each of the record's keys.
std::string extension_of_key(const std::string& key) { return key == "report" ? ".RPT" : ".pdf"; }

// A missing key and a value that is not a string both read as empty, so callers have one case to
// test.
std::string text_or_empty(const json& j, const char* key)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// A disk without a serial adds nothing, so the list can be shorter than the record's disks.
void add_serial(std::vector<std::string>& out, const json& disk)
{
    if (!disk.is_object()) return;
    auto s = disk.find("serial");
    if (s != disk.end() && s->is_string() && !s->get<std::string>().empty()) out.push_back(s->get<std::string>());
}

std::vector<std::string> serials_of(const json& record, const std::string& kind)
{
    std::vector<std::string> out;
    // Order is kept, source before target and disks as listed, because the store numbers the
    // serials by their place here.
    if (kind == "mirror") {
        if (record.contains("source")) add_serial(out, record["source"]);
        if (record.contains("target")) add_serial(out, record["target"]);
    } else if (kind == "machine") {
        if (record.contains("disks") && record["disks"].is_array())
            for (const json& d : record["disks"])
                if (d.is_object() && d.contains("disk")) add_serial(out, d["disk"]);
    } else if (record.contains("disk")) {
        add_serial(out, record["disk"]);
    }
    return out;
}

// The signed statement's hashes against the files: every other file named
// once, with the hash it has.
std::string statement_covers(const Statement& s, const std::map<std::string, std::string>& hashes,
                             const std::string& sig_name)
{
    // Both directions are needed: the first loop refuses names that are absent, repeated or of
    // another hash, the second refuses a file the signer never listed. The .sig may not be named,
    // as it could not contain its own hash.
    std::set<std::string> named;
    for (const StatementFile& f : s.files) {
        auto it = hashes.find(f.name);
        if (it == hashes.end() || f.name == sig_name) return "the signature names a file not in the set: " + f.name;
        if (!named.insert(f.name).second) return "the signature names a file twice: " + f.name;
        if (it->second != f.sha256) return f.name + " does not match its hash in the signature";
    }
    for (const auto& [name, hash] : hashes)
        if (name != sig_name && !named.count(name)) return "the signature does not cover " + name;
    return {};
}

}

std::vector<std::string> file_keys_of_kind(const std::string& kind)
{
    if (kind == "machine") return {"certificate"};
    return {"report", "certificate"};
}

bool plain_file_name(const std::string& name)
{
    // regex_match needs the whole name to fit. There is no slash in the set and no dot in first
    // place, so neither a path nor ".." passes. One character plus up to 127 makes the limit of
    // 128.
    static const std::regex plain("[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}");
    return std::regex_match(name, plain);
}

std::string signature_status(const std::string& statement, const std::string& signature,
                             const std::string& fingerprint, const std::vector<EnrolledKey>& keys,
                             const std::string& site)
{
    // A fingerprint no site has enrolled leaves nothing to check the
    // signature with: UNKNOWN KEY, and `check` checks it once it is enrolled.
    bool of_site = false;
    // All keys are walked, since several sites may have enrolled one fingerprint. A key enrolled
    // for another site only must still verify, and then gives UNKNOWN KEY. A failed check ends the
    // walk whoever's key it was.
    for (const EnrolledKey& k : keys) {
        if (k.fingerprint != fingerprint) continue;
        if (!signature_verifies(k.pem, statement, signature)) return "";
        of_site = of_site || k.site == site;
    }
    return of_site ? "VALID" : "UNKNOWN KEY";
}

// `out` is to be used only when the reason is empty: a refusal at the signature leaves it partly
// filled, an earlier one leaves it untouched.
std::string check_set(const RecordSchema& schema, const std::vector<SetFile>& files,
                      const std::vector<EnrolledKey>& keys, const std::string& site, bool require_signed,
                      CheckedSet& out)
{
    const SetFile* record_file = nullptr;
    const SetFile* sig_file = nullptr;
    std::map<std::string, std::string> hashes;
    for (const SetFile& f : files) {
        if (!plain_file_name(f.name)) return "not a plain file name: " + f.name.substr(0, 128);
        if (hashes.count(f.name)) return "the file is sent twice: " + f.name;
        hashes[f.name] = sha256_hex_of(f.bytes);
        std::string ext = extension_of(f.name);
        if (ext == ".json") {
            if (record_file) return "more than one record: " + record_file->name + " and " + f.name;
            record_file = &f;
        } else if (ext == ".sig") {
            // A second .sig is not refused here. At most one can bear the record's stem, and the
            // other is turned away below as not part of the set.
            sig_file = &f;
        }
    }
    if (!record_file) return "no record (.json) in the set";
    // 5 is the length of ".json". From a1.json the stem is a1, and the set may then hold a1.RPT,
    // a1.pdf and a1.sig.
    const std::string stem = record_file->name.substr(0, record_file->name.size() - 5);
    if (stem.empty()) return "the record has no stem";

    // The false makes the parser return a discarded value for bad JSON instead of throwing.
    json record = json::parse(record_file->bytes, nullptr, false);
    if (record.is_discarded()) return record_file->name + " is not JSON";
    std::string wrong = schema_violation(schema, record);
    if (!wrong.empty()) return record_file->name + " does not match the schema: " + wrong;
    // The schema says as much; these are held here too because the id names
    // paths and the keys name the files.
    static const std::regex uuid("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    std::string id = text_or_empty(record, "id");
    if (!std::regex_match(id, uuid)) return "the record's id is not a UUID";
    std::string kind = text_or_empty(record, "kind");

    // Collects the names the set may hold; whatever was sent beyond them is refused further down.
    std::set<std::string> expected = {record_file->name};
    for (const std::string& key : file_keys_of_kind(kind)) {
        // A missing key becomes a JSON null, so it ends in the same reason as a reference that is
        // no object.
        const json& ref = record.contains(key) ? record[key] : json();
        std::string name = ref.is_object() ? text_or_empty(ref, "file") : "";
        std::string hash = ref.is_object() ? text_or_empty(ref, "sha256") : "";
        if (name.empty() || hash.empty()) return "the record names no " + key + " file and hash";
        if (name != stem + extension_of_key(key)) return "the record's " + key + " is not " + stem + extension_of_key(key);
        auto have = hashes.find(name);
        if (have == hashes.end()) return "missing file: " + name;
        // The hashes are compared as text, so the record must write them just as sha256_hex_of
        // does.
        if (have->second != hash) return name + " does not match its hash in the record";
        expected.insert(name);
    }
    if (sig_file) {
        if (sig_file->name != stem + ".sig") return "file not part of the set: " + sig_file->name;
        expected.insert(sig_file->name);
    }
    for (const auto& [name, hash] : hashes)
        if (!expected.count(name)) return "file not part of the set: " + name;

    out = CheckedSet{};
    out.signature = "UNSIGNED";
    if (sig_file) {
        SignatureFile sig;
        Statement statement;
        std::string error;
        if (!parse_signature_file(sig_file->bytes, sig, error) || !parse_statement(sig.statement, statement, error))
            return sig_file->name + ": " + error;
        // Ties the signature to this record's id, kind and schema, before its hashes are looked
        // at.
        if (statement.id != id || statement.kind != kind || statement.schema != text_or_empty(record, "schema"))
            return "the signature is for another set";
        std::string uncovered = statement_covers(statement, hashes, sig_file->name);
        if (!uncovered.empty()) return uncovered;
        // The signature covers only the statement's text. Together with the hash comparison just
        // made, it reaches the bytes of each file.
        out.signature = signature_status(sig.statement, sig.signature, sig.fingerprint, keys, site);
        if (out.signature.empty()) return "the signature does not verify";
        out.fingerprint = sig.fingerprint;
        // UNKNOWN KEY is acceptable only where signing is not required.
        if (require_signed && out.signature != "VALID") return "the signing key is not enrolled for site " + site;
    } else if (require_signed) {
        return "the set is not signed";
    }
    out.id = id;
    out.kind = kind;
    out.verdict = text_or_empty(record, "verdict");
    out.start = text_or_empty(record, "start");
    out.end = text_or_empty(record, "end");
    out.serials = serials_of(record, kind);
    out.hashes = hashes;
    return {};
}

std::string set_digest(const std::map<std::string, std::string>& hashes)
{
    std::string all;
    // The map is sorted by name, so the order of sending does not change the digest. Neither
    // separator can occur in a plain file name, so a name cannot run into its hash and make two
    // sets look alike.
    for (const auto& [name, hash] : hashes) all += name + '\0' + hash + '\n';
    return sha256_hex_of(all);
}
