#include "platform/core/password_hash.h"

#include <crypt.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {
namespace {

// The work area of crypt_rn is large; keep it off the stack and wipe it.
struct CryptArea {
    crypt_data data{};
    ~CryptArea() { explicit_bzero(&data, sizeof data); }
};

bool constantTimeEqual(const std::string& a, const std::string& b) {
    // Every byte of the longer text is looked at whatever differs first.
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string hashWith(const std::string& password, const char* setting) {
    auto area = std::make_unique<CryptArea>();
    const char* out = crypt_rn(password.c_str(), setting, &area->data, int(sizeof area->data));
    // A failed call returns null or a text starting with '*'.
    if (!out || out[0] == '*')
        return {};
    return out;
}

}  // namespace

std::string HashPassword(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Default cost; the salt comes from the system's random source.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, int(sizeof setting)))
        return {};
    return hashWith(password, setting);
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
    if (hash.rfind("$y$", 0) != 0)
        return false;
    const std::string computed = hashWith(password, hash.c_str());
    return !computed.empty() && constantTimeEqual(computed, hash);
}

}  // namespace plat
