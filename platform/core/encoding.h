#pragma once
// Texts read from files stay bytes. For display they become UTF-8: valid UTF-8
// is taken as it is, anything else is read as the legacy Japanese code page
// (CP932) and converted.
#include <string>

namespace plat {

bool isValidUtf8(std::string_view bytes);
std::string toDisplayUtf8(std::string_view bytes);
// UTF-8 text to CP932 bytes where the legacy encoding is needed; characters
// that do not convert become '?'.
std::string toLegacyBytes(std::string_view utf8);

}  // namespace plat
