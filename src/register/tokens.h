// The register's tokens: random, printed once, kept only as a hash.
#pragma once
#include <string>

// 32 random bytes in lower-case hex; empty when no randomness is to be had.
std::string new_token();
// What the store keeps of a token.
std::string token_hash(const std::string& token);
