#pragma once
// Texts read from files stay bytes. For display they become UTF-8: valid UTF-8
// is taken as it is, anything else is read as the legacy Japanese code page
// (CP932) and converted.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

bool isValidUtf8(std::string_view bytes);
std::string toDisplayUtf8(std::string_view bytes);
// UTF-8 text to CP932 bytes where the legacy encoding is needed; characters
// that do not convert become '?'.
std::string toLegacyBytes(std::string_view utf8);
// Length of the longest prefix of `bytes` of at most `n` bytes that ends on
// a character boundary: UTF-8 characters when the text is valid UTF-8,
// otherwise the legacy code page's one- and two-byte characters.
std::size_t characterPrefix(std::string_view bytes, std::size_t n);

}  // namespace plat
