// Statement lines and signature files, and the Ed25519 and SHA-256 of
// OpenSSL's libcrypto under them.
#include "evidence/signature_file.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// Each byte gives two digits, high half first, so 0x0A becomes "0a". Lower case matters: is_hex64
// accepts no other spelling.
std::string hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

// A line break inside a value would begin a new statement line, and a file name could then read as
// another field.
bool plain_value(const std::string& v) { return v.find_first_of("\r\n") == std::string::npos; }

void line(std::string& out, const std::string& key, const std::string& value)
{
    out += key;
    out += ": ";
    out += value;
    out += '\n';
}

// The statement's lines, split at LF; false when the text does not end in one.
bool split_lines(const std::string& text, std::vector<std::string>& lines)
{
    // The final LF checked here is what the loop relies on: every find below succeeds, and lf - at
    // is a real length. An empty line is kept as an empty string, so "a\n\nb\n" gives three lines.
    if (text.empty() || text.back() != '\n') return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t lf = text.find('\n', at);
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return true;
}

bool take(const std::string& l, const std::string& key, std::string& value)
{
    std::string head = key + ": ";
    // The colon and blank are part of the match, so a key that merely begins alike is refused. An
    // empty value is accepted, and on a mismatch `value` is left as it was.
    if (l.compare(0, head.size(), head) != 0) return false;
    value = l.substr(head.size());
    return true;
}

bool is_hex64(const std::string& s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Gives an empty Key when the PEM cannot be read or holds another algorithm, so callers have one
// pointer to test.
Key read_key(const std::string& pem, bool is_private)
{
    // The BIO reads the string's own memory without copying it, so `pem` has to outlive it, as it
    // does within this call.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return Key(nullptr, EVP_PKEY_free);
    EVP_PKEY* key = is_private ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                               : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    // The PEM readers accept other key types too, such as RSA. The raw pointer has no owner yet,
    // so it is freed by hand before being dropped.
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return Key(key, EVP_PKEY_free);
}

}

// The order here is the order of the lines in the signed text: statement_text writes it and
// parse_statement demands it. Reordering or renaming a key makes statements already written
// unreadable.
std::vector<std::string> statement_fact_keys(const std::string& kind)
{
    if (kind == "wipe" || kind == "firmware_erase" || kind == "verification") return {"disk_model", "disk_serial"};
    if (kind == "mirror") return {"source_model", "source_serial", "target_model", "target_serial"};
    if (kind == "machine") return {"host_serial"};
    return {};
}

std::string statement_text(const Statement& s, std::string& error)
{
    std::vector<std::string> keys = statement_fact_keys(s.kind);
    // An unknown kind has an empty list and is refused even when it comes without facts. Equal
    // sizes also keep s.facts[i] in range in the loop below.
    if (keys.empty() || keys.size() != s.facts.size()) {
        error = "the facts are not those of kind " + s.kind;
        return {};
    }
    // Fact keys are not in this list because each must equal a fixed name further down before its
    // line is written.
    std::vector<std::string> values = {s.schema, s.kind, s.id, s.verdict, s.end, s.signed_at};
    for (const StatementFile& f : s.files) values.push_back(f.name);
    for (const StatementFact& f : s.facts) values.push_back(f.value);
    for (const std::string& v : values)
        if (!plain_value(v)) {
            error = "a value holds a line break";
            return {};
        }
    std::string out;
    line(out, "schema", s.schema);
    line(out, "kind", s.kind);
    line(out, "id", s.id);
    for (const StatementFile& f : s.files) line(out, "file", f.sha256 + " " + f.name);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (s.facts[i].key != keys[i]) {
            error = "fact " + s.facts[i].key + " where " + keys[i] + " belongs";
            return {};
        }
        line(out, keys[i], s.facts[i].value);
    }
    line(out, "verdict", s.verdict);
    line(out, "end", s.end);
    line(out, "signed_at", s.signed_at);
    return out;
}

// Reads the lines in the one order statement_text writes them. `out` is assigned only after the
// last check, so a refused text leaves the caller's statement untouched.
bool parse_statement(const std::string& text, Statement& out, std::string& error)
{
    std::vector<std::string> lines;
    if (!split_lines(text, lines)) {
        error = "the statement does not end in a line feed";
        return false;
    }
    Statement s;
    size_t i = 0;
    // Moves past a line only when its key is the expected one; a missing, misplaced or misspelt
    // line therefore stops the parse at that point with the wanted key in the error.
    auto next = [&](const std::string& key, std::string& value) {
        if (i < lines.size() && take(lines[i], key, value)) {
            ++i;
            return true;
        }
        error = "the statement has no " + key + " line where one belongs";
        return false;
    };
    if (!next("schema", s.schema) || !next("kind", s.kind) || !next("id", s.id)) return false;
    std::string file;
    // Uses take rather than next, because a line of another key just ends the list of files and is
    // no error.
    while (i < lines.size() && take(lines[i], "file", file)) {
        // The hash fills positions 0 to 63, the blank is at 64 and the name starts at 65. The
        // length test before substr(65) matters, since substr throws when the line is shorter than
        // that. The shortest line accepted is 66 characters, a name of one.
        StatementFile f{file.substr(0, 64), file.size() > 65 ? file.substr(65) : ""};
        if (!is_hex64(f.sha256) || file.size() < 66 || file[64] != ' ') {
            error = "the statement's file line is not a hash and a name";
            return false;
        }
        s.files.push_back(f);
        ++i;
    }
    if (s.files.empty()) {
        error = "the statement names no file";
        return false;
    }
    // The kind read above decides which fact lines must follow, so it has to be known before this
    // point.
    std::vector<std::string> keys = statement_fact_keys(s.kind);
    if (keys.empty()) {
        error = "the statement's kind is unknown";
        return false;
    }
    for (const std::string& key : keys) {
        StatementFact fact{key, {}};
        if (!next(key, fact.value)) return false;
        s.facts.push_back(fact);
    }
    if (!next("verdict", s.verdict) || !next("end", s.end) || !next("signed_at", s.signed_at)) return false;
    if (i != lines.size()) {
        error = "the statement has lines after signed_at";
        return false;
    }
    out = s;
    return true;
}

std::string signature_file_text(const SignatureFile& f)
{
    // Base64 takes four characters for every three bytes begun, and EVP_EncodeBlock adds a NUL.
    // For 64 bytes that is 4 * 22 + 1 = 89; the resize then cuts the NUL off and leaves 88.
    std::string b64(4 * ((f.signature.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                            reinterpret_cast<const unsigned char*>(f.signature.data()),
                            static_cast<int>(f.signature.size()));
    b64.resize(n < 0 ? 0 : static_cast<size_t>(n));
    // No LF is put before the separator: the statement must bring its own, or parse_signature_file
    // will not find the mark.
    return f.statement + signature_separator + "\n" + b64 + "\n" + "fingerprint: " + f.fingerprint + "\n";
}

bool parse_signature_file(const std::string& bytes, SignatureFile& out, std::string& error)
{
    // The LF on both sides makes the separator match only as a whole line. The first one belongs
    // to the statement.
    std::string mark = std::string("\n") + signature_separator + "\n";
    size_t at = bytes.find(mark);
    if (at == std::string::npos) {
        error = "the signature file has no separator line";
        return false;
    }
    SignatureFile f;
    // The + 1 keeps that LF in the statement, because it is among the signed bytes and
    // verification fails without it.
    f.statement = bytes.substr(0, at + 1);
    std::vector<std::string> tail;
    if (!split_lines(bytes.substr(at + mark.size()), tail) || tail.size() != 2 ||
        !take(tail[1], "fingerprint", f.fingerprint)) {
        error = "the signature file does not end in a signature and a fingerprint line";
        return false;
    }
    // 64 bytes are 88 characters of base64, the last two of them padding.
    const std::string& b64 = tail[0];
    // EVP_DecodeBlock writes three bytes for four characters and counts padding as zero bytes, so
    // 88 characters give 66, of which the first 64 are the signature. The length is tested before
    // the call, which keeps it within this buffer.
    unsigned char raw[66];
    if (b64.size() != 88 ||
        EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size())) != 66 ||
        b64.compare(86, 2, "==") != 0) {
        error = "the signature is not 64 bytes of base64";
        return false;
    }
    f.signature.assign(reinterpret_cast<const char*>(raw), 64);
    out = f;
    return true;
}

std::string public_key_fingerprint(const std::string& public_pem, std::string& error)
{
    Key key = read_key(public_pem, false);
    if (!key) {
        error = "not an Ed25519 public key in PEM";
        return {};
    }
    // A null pointer tells i2d_PUBKEY to allocate the buffer itself, hence the OPENSSL_free once
    // the digest is taken.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key.get(), &der);
    if (length <= 0) {
        error = "the key cannot be encoded";
        return {};
    }
    std::string digest = sha256_hex_of(std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length)));
    OPENSSL_free(der);
    std::string out;
    // Takes 32 hex digits in eight groups, which with seven colons makes 39 characters.
    for (size_t i = 0; i < 32; i += 4) {
        if (i) out += ':';
        out += digest.substr(i, 4);
    }
    return out;
}

bool signature_verifies(const std::string& public_pem, const std::string& statement, const std::string& signature)
{
    Key key = read_key(public_pem, false);
    MdContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx || signature.size() != 64) return false;
    // No digest is named because Ed25519 does its own hashing. It also needs the whole message in
    // one call, so there is no update step here or in sign_statement.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a good signature; a mismatch gives 0 and other failures may give a negative
    // number, which would count as true if not compared.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(statement.data()), statement.size()) == 1;
}

std::string sign_statement(const std::string& private_pem, const std::string& statement, std::string& error)
{
    Key key = read_key(private_pem, true);
    MdContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx) {
        error = "not an Ed25519 private key in PEM";
        return {};
    }
    unsigned char sig[64];
    // Goes in as the room in `sig` and comes back as the number of bytes written.
    size_t length = sizeof sig;
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char*>(statement.data()),
                       statement.size()) != 1) {
        error = "signing failed";
        return {};
    }
    return std::string(reinterpret_cast<const char*>(sig), length);
}

std::string sha256_hex_of(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256 `length` becomes 32, so the text has 64 digits; a failed digest gives an empty
    // string.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    return hex(digest, length);
}
