/*
 * Builds the parts of file and folder names from text, paths, sensor numbers and times.
 * SafeNameComponent checks byte by byte against a list of allowed characters, and
 * InspectionNameText runs it on single ASCII bytes while passing whole UTF-8 characters through.
 * Neither leaves a path separator in its result, and both can return an empty string, which the
 * caller has to expect.
 */
#include "document/doc_naming.h"

#include <cstdio>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/encoding.h"

namespace doc {

std::string SafeNameComponent(const std::string& text, std::size_t maxLen) {
    std::string out;
    out.reserve(text.size() < maxLen ? text.size() : maxLen);
    for (char c : text) {
        if (out.size() >= maxLen) break;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                        c == '-' || c == '_' || c == '.';
        out.push_back(ok ? c : '_');
    }
    if (out == "." || out == "..") return {};
    return out;
}

std::string InspectionNameText(const std::string& stored) {
    // Settings files of older installations hold legacy (CP932) texts: the
    // name takes their characters, not their bytes.
    const std::string text = plat::toDisplayUtf8(stored);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string piece;
        if (c < 0x80) {
            piece = SafeNameComponent(std::string(1, char(c)), 1);
            if (piece.empty())   // a lone "." is refused as a name, not as a character
                piece = ".";
            ++i;
        } else {
            const std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // Lead bytes from 0xF5 up get length 3 from the line above, so they are refused here;
            // continuation bytes and 0xC0, 0xC1 have length 0 already.
            bool valid = len != 0 && i + len <= text.size() && !(c >= 0xF5);
            for (std::size_t k = 1; valid && k < len; ++k)
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (valid) {
                piece = text.substr(i, len);
                i += len;
            } else {
                piece = "_";
                ++i;
            }
        }
        // A character that does not fit whole ends the name: with 62 bytes taken, a three-byte
        // character is dropped and so is everything after it.
        if (out.size() + piece.size() > kMaxNameComponent)
            break;
        out += piece;
    }
    return out == "." || out == ".." ? std::string() : out;
}

std::string FileTitleOf(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: "a/.kzs" gives ".kzs", while "a/b.c.kzs" gives
    // "b.c".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string AutomaticNameOf(int sensor, std::int64_t time) {
    plat::LocalTime lt = plat::toLocalTime(time);
    char buf[64];
    std::snprintf(buf, sizeof buf, "S%d_%02d%02d%02d_%02d%02d%02d", sensor, lt.year % 100, lt.month, lt.day,
                  lt.hour, lt.minute, lt.second);
    return buf;
}

}  // namespace doc
