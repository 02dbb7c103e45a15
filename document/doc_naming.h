#pragma once
// File and folder names made from outside text (plant lot and glass
// identifiers, inspection texts): such text must never steer a path.
#include <cstdint>
#include <string>

namespace doc {

inline constexpr std::size_t kMaxNameComponent = 64;

// Replaces every character outside letters, digits, blank, '-', '_' and '.'
// with '_', cuts the text to `maxLen` bytes and refuses (empty result) the
// names "." and "..".
std::string SafeNameComponent(const std::string& text, std::size_t maxLen = kMaxNameComponent);
// An inspection step's text as part of a file name: a legacy (CP932) text
// converted first, then the ASCII characters as
// SafeNameComponent keeps them, whole non-ASCII UTF-8 characters (the
// default texts are Japanese) kept, broken sequences replaced; cut to
// kMaxNameComponent bytes on a character boundary; "." and ".." refused.
std::string InspectionNameText(const std::string& text);
// File title: name without folder and extension.
std::string FileTitleOf(const std::string& path);
// "S%d_%y%m%d_%H%M%S" of a local time.
std::string AutomaticNameOf(int sensor, std::int64_t time);

}  // namespace doc
