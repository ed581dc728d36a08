// A set as it arrives: its files by name. The check that it may be kept
// whole: names, the record against the schema, the files its kind has, every
// hash, and the signature when there is one.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "register/schema_check.h"

struct SetFile {
    std::string name;
    std::string bytes;
};

struct EnrolledKey {
    std::string site;
    std::string fingerprint;
    std::string pem;
};

// What the register keeps and shows of a set beside its files.
struct CheckedSet {
    std::string id;
    std::string kind;
    std::string verdict;
    std::string start;
    std::string end;
    std::vector<std::string> serials;           // every disk serial the record names
    std::map<std::string, std::string> hashes;  // file name -> SHA-256
    std::string signature;                      // "VALID", "UNKNOWN KEY" or "UNSIGNED"
    std::string fingerprint;                    // the .sig's, when signed
};

// The files a set of this kind must hold besides its record, by the
// record's key: wipe, firmware_erase, verification and mirror report and
// certificate; machine certificate alone.
std::vector<std::string> file_keys_of_kind(const std::string& kind);

// True when the name is one a stored file may have: letters, digits, '.',
// '_' and '-', not starting with '.', at most 128 bytes.
bool plain_file_name(const std::string& name);

// Empty when the set may be kept, and `out` filled; else a one-line reason.
// `keys` are every site's enrolled keys; `site` the uploader's.
std::string check_set(const RecordSchema& schema, const std::vector<SetFile>& files,
                      const std::vector<EnrolledKey>& keys, const std::string& site, bool require_signed,
                      CheckedSet& out);

// The .sig's signature checked with an enrolled key of that fingerprint:
// "VALID" for a key of `site`, "UNKNOWN KEY" for none of it, "" when it does
// not verify with the key its fingerprint names.
std::string signature_status(const std::string& statement, const std::string& signature,
                             const std::string& fingerprint, const std::vector<EnrolledKey>& keys,
                             const std::string& site);

// One digest of every name and hash of a set, to tell a byte-identical
// resend from another set under the same id.
std::string set_digest(const std::map<std::string, std::string>& hashes);
