// The check of a signed set, as velqor-verify --evidence makes it: signed at
// all; the key, looked up by the .sig's fingerprint; the signature; each
// file's hash; the record against the statement. Nothing but the .sig's
// frame is parsed before every hash has matched, so an unparsable file is
// ALTERED like any other change.
#pragma once
#include <string>
#include <vector>

#include "evidence/signature_file.h"
#include "evidence/workshop_key.h"

// What a record states that its statement states too (schema, kind, id,
// the kind's facts, verdict, end), from the record's JSON: the signer and
// the check build it alike. A line break in a value stands as a blank.
// False with `error` when the text is not a record of a known kind.
bool statement_of_record(const std::string& record_json, Statement& out, std::string& error);

struct EvidenceVerdict {
    int status = 1;                 // 0 for VALID only
    std::string line;               // "evidence: VALID", "evidence: ALTERED NAME", ...
    std::string note;               // a second line, or empty
};

// The .sig's part. `present` says whether the .sig exists; `given_pem` is
// --key's public key (may be empty). True when the files are to be checked
// next, with the signed statement in `statement` and the verdict's note in
// `out`; false with the verdict in `out`.
bool check_signature(bool present, const std::string& sig_bytes, const std::string& sig_name,
                     const std::string& given_pem, const std::vector<TrustedKey>& trusted, Statement& statement,
                     EvidenceVerdict& out);

// One file the statement names, as found beside the .sig.
struct EvidenceFile {
    std::string name;
    bool present = false;
    bool readable = false;          // a regular file read whole
    std::string bytes;
};

// The files' part, `files` in the statement's order. `out` carries the note
// check_signature left.
EvidenceVerdict check_files(const Statement& statement, const std::vector<EvidenceFile>& files, EvidenceVerdict out);

// True when a file name the statement gives is one of the set of the .sig
// `sig_name`: its stem and .RPT, .pdf or .json, never a path. A .sig put
// beside another set's files covers none of them.
bool statement_file_name(const std::string& name, const std::string& sig_name);
