// Key pairs through OpenSSL's libcrypto, and the list of trusted keys.
#include "evidence/workshop_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "evidence/signature_file.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The pointer leads into the BIO's own buffer, so the text is copied out before the caller's BIO
// is freed.
std::string bio_text(BIO* bio)
{
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, size_t(n)) : std::string();
}

std::string public_pem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) != 1) return {};
    return bio_text(bio.get());
}

bool plain_date(const std::string& d)
{
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    // Every position but the two dashes must be a digit, which also means the stoi calls below
    // cannot throw.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}

bool new_key_pair(KeyPair& out, std::string& error)
{
    EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    Key key(made, EVP_PKEY_free);
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher and passphrase arguments are what make the PEM unencrypted.
    if (!key || !bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        error = "no Ed25519 key could be made";
        return false;
    }
    out.private_pem = bio_text(bio.get());
    out.public_pem = public_pem(key.get());
    // By now `out` may be half filled, so a caller must go by the return value and not by the
    // fields.
    if (out.private_pem.empty() || out.public_pem.empty()) {
        error = "the new key could not be written as PEM";
        return false;
    }
    return true;
}

std::string public_key_of(const std::string& private_pem, std::string& error)
{
    Bio bio(BIO_new_mem_buf(private_pem.data(), int(private_pem.size())), BIO_free);
    // A failed BIO gives a null key, which the test below reports like an unreadable PEM.
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        error = "not an Ed25519 private key in PEM";
        return {};
    }
    std::string pem = public_pem(key.get());
    if (pem.empty()) error = "its public key cannot be written";
    return pem;
}

// Goes line by line in one of two states, inside a PEM block or between blocks. Keys gather in a
// local list, so `out` changes only when the whole text is accepted.
bool parse_trusted_keys(const std::string& text, std::vector<TrustedKey>& out, std::string& error)
{
    std::vector<TrustedKey> keys;
    std::string block;
    bool in_block = false;
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t lf = text.find('\n', at);
        // The last line may lack its LF; it then runs to the end of the text.
        std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
        at = lf == std::string::npos ? text.size() : lf + 1;
        ++number;
        // Lets a file with CR LF line ends parse like one with LF alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Always returns false, so that a caller can set the error and leave in one statement.
        auto refuse = [&](const std::string& why) {
            error = "trusted_keys line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (in_block) {
            // The block is rebuilt with plain LF ends, and that is the form kept in
            // TrustedKey::pem.
            block += line + "\n";
            if (line != "-----END PUBLIC KEY-----") continue;
            in_block = false;
            TrustedKey k{block, {}, {}};
            std::string why;
            // The fingerprint doubles as the check of the key: it comes back empty for anything
            // but an Ed25519 public key. The line number in that error is the END line's.
            k.fingerprint = public_key_fingerprint(block, why);
            if (k.fingerprint.empty()) return refuse("the key ending here is " + why);
            keys.push_back(k);
            block.clear();
        } else if (line == "-----BEGIN PUBLIC KEY-----") {
            in_block = true;
            block = line + "\n";
        } else if (line.rfind("revoked:", 0) == 0) {
            std::string date = line.substr(8);
            while (!date.empty() && date.front() == ' ') date.erase(0, 1);
            while (!date.empty() && date.back() == ' ') date.pop_back();
            // A revocation belongs to the last key read, even with blank or comment lines in
            // between. A second one for the same key is refused too.
            if (keys.empty() || !keys.back().revoked.empty()) return refuse("a revocation follows no key");
            if (!plain_date(date)) return refuse("the revocation is not a date YYYY-MM-DD");
            keys.back().revoked = date;
        } else if (!line.empty() && line.front() != '#' && line.find_first_not_of(" \t") != std::string::npos) {
            return refuse("neither a public key in PEM nor a revocation");
        }
    }
    // A block without its END line would otherwise be dropped silently, its key missing from the
    // list.
    if (in_block) {
        error = "trusted_keys ends inside a key";
        return false;
    }
    out = keys;
    return true;
}
