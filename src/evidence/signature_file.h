// The .sig of a set: the statement the workshop's key signs, a separator
// line, the Ed25519 signature in base64 and the key's fingerprint line. The
// signer writes it and the register and the verifier read it, all through
// these functions, so the three never disagree on a byte.
#pragma once
#include <string>
#include <vector>

struct StatementFile {
    std::string sha256;                 // 64 lower-case hex
    std::string name;
};

struct StatementFact {
    std::string key;
    std::string value;
};

// The lines of a statement, in the order they are written.
struct Statement {
    std::string schema;                 // "velqor.evidence.v1"
    std::string kind;
    std::string id;
    std::vector<StatementFile> files;   // every other file of the set
    std::vector<StatementFact> facts;   // the kind's facts, in statement_fact_keys order
    std::string verdict;
    std::string end;
    std::string signed_at;
};

struct SignatureFile {
    std::string statement;              // the bytes signed, its final LF included
    std::string signature;              // the 64 raw bytes
    std::string fingerprint;            // as public_key_fingerprint prints it
};

// The line between the statement and the signature.
inline constexpr const char* signature_separator = "--- signature ---";

// The facts a kind's statement names: wipe, firmware_erase and verification
// disk_model and disk_serial; mirror source_ and target_ model and serial;
// machine host_serial. Empty for an unknown kind.
std::vector<std::string> statement_fact_keys(const std::string& kind);

// The statement's text; empty with `error` set when a value holds a line
// break or the facts are not the kind's.
std::string statement_text(const Statement& s, std::string& error);
// False with `error` when the text is not a statement line for line.
bool parse_statement(const std::string& text, Statement& out, std::string& error);

std::string signature_file_text(const SignatureFile& f);
// False with `error` when the bytes are not statement, separator, signature
// and fingerprint line, each ending in LF, and nothing after.
bool parse_signature_file(const std::string& bytes, SignatureFile& out, std::string& error);

// The SHA-256 of the key's DER SubjectPublicKeyInfo, its first 16 bytes in
// lower-case hex in groups of four joined by ':'. Empty with `error` when the
// PEM is not an Ed25519 public key.
std::string public_key_fingerprint(const std::string& public_pem, std::string& error);
bool signature_verifies(const std::string& public_pem, const std::string& statement, const std::string& signature);
// The 64 signature bytes; empty with `error` when the PEM is not an Ed25519 private key.
std::string sign_statement(const std::string& private_pem, const std::string& statement, std::string& error);

// SHA-256 in lower-case hex.
std::string sha256_hex_of(const std::string& bytes);
