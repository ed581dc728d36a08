// The workshop's Ed25519 key: made once, kept on the stick, and named by
// VELQOR.CFG's signing_key; its public half is what anyone checks a set with.
#pragma once
#include <string>
#include <vector>

struct KeyPair {
    std::string private_pem;        // PKCS#8, unencrypted: the file itself is kept 0600
    std::string public_pem;         // SubjectPublicKeyInfo
};

// A new key pair from the system's random source; false with `error`.
bool new_key_pair(KeyPair& out, std::string& error);

// The public PEM of an Ed25519 private PEM; empty with `error`.
std::string public_key_of(const std::string& private_pem, std::string& error);

// A key anyone may check sets with: one PEM block of trusted_keys, and the
// date from which it no longer counts, when it was revoked.
struct TrustedKey {
    std::string pem;
    std::string fingerprint;
    std::string revoked;            // "YYYY-MM-DD", or empty
};

// trusted_keys: public keys in PEM one after another, each optionally
// followed by a line "revoked: YYYY-MM-DD"; blank lines and lines starting
// with '#' between them. False with `error` naming the line that is neither.
bool parse_trusted_keys(const std::string& text, std::vector<TrustedKey>& out, std::string& error);
