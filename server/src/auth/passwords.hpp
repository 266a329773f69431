// Password hashing (Argon2id through libsodium) and the random tokens and codes of sign-in.
#pragma once
#include <string>

namespace kelvora::auth {

std::string hash_password(const std::string& password);
bool verify_password(const std::string& stored_hash, const std::string& password);
// Spends the same effort as a real check, for unknown accounts (no timing difference).
void verify_dummy(const std::string& password);

std::string random_token();                        // 32 random bytes, base64url
std::string random_code();                         // six decimal digits
std::string token_hash(const std::string& token);  // BLAKE2b-256, hex

}  // namespace kelvora::auth
