// The report's SHA-256 from OpenSSL's libcrypto, the certificate's id from libuuid.
#include <openssl/evp.h>
#include <uuid/uuid.h>

#include "platform/documents.h"

std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text, never a partial one.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first: the byte 0xA7 becomes "a7", and 32 bytes become 64 characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0F];
    }
    return text;
}

std::string new_document_id()
{
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters of id and the closing NUL.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}
