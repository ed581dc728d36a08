/*
 * Draws tokens from OpenSSL's random generator and hashes them under a fixed prefix; changing that
 * prefix would orphan every hash already stored.
 */
#include "register/tokens.h"

#include <openssl/rand.h>

#include "evidence/signature_file.h"

std::string new_token()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first: 0x3f becomes "3f", so 32 bytes give 64 digits.
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string token_hash(const std::string& token) { return sha256_hex_of("velqor-register token\n" + token); }
