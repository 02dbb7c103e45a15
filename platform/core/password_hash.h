#pragma once
// Passwords kept only as salted slow hashes (yescrypt through the system's
// libcrypt), compared in constant time. Nothing here logs or keeps the
// password itself.
#include <string>

namespace plat {

// A fresh salted hash of `password` in the "$y$..." form; empty when the
// hashing library fails.
std::string HashPassword(const std::string& password);
// True when `password` hashes to `hash` (a "$y$..." text from HashPassword).
// A malformed or empty hash matches nothing.
bool VerifyPassword(const std::string& password, const std::string& hash);

}  // namespace plat
