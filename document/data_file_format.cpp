/*
 * Turns raw values of measurement data files into ones the program can use: a signature into a
 * version number, recipe timing into milliseconds, text fields into printable text, old sensor
 * codes into current ones. The functions share no state; unknown signatures yield nullopt, while
 * out-of-range numbers fall back, are clamped or pass through.
 */
#include "document/data_file_format.h"

#include <charconv>

namespace doc {

namespace {
constexpr std::string_view kMvx3Prefix = "KESTO MVX3 ";
constexpr std::string_view kVarnixPrefix = "KESTO VarnixMVX ";

// Decimal number that makes up the whole of `s` (no sign, no leading zero).
std::optional<int> wholeNumber(std::string_view s) {
    // Four digits at most, so the value cannot overflow an int.
    if (s.empty() || s.size() > 4 || s[0] == '0') return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}
}  // namespace

std::optional<SignatureInfo> VersionFromSignature(std::string_view sig) {
    // Must precede the prefix test below, which also matches this text but would reject 4052 as
    // out of range.
    if (sig == kVariantSignature) return SignatureInfo{kNewDocumentVersion, true};
    if (sig.substr(0, kMvx3Prefix.size()) == kMvx3Prefix && sig.size() > kMvx3Prefix.size()) {
        auto n = wholeNumber(sig.substr(kMvx3Prefix.size()));
        if (!n) return std::nullopt;
        switch (*n) {
        case 2: return SignatureInfo{0, false};
        case 4: return SignatureInfo{1, false};
        case 5: return SignatureInfo{2, false};
        case 6: return SignatureInfo{3, false};
        default: return std::nullopt;
        }
    }
    if (sig.substr(0, kVarnixPrefix.size()) == kVarnixPrefix && sig.size() > kVarnixPrefix.size()) {
        auto n = wholeNumber(sig.substr(kVarnixPrefix.size()));
        if (!n) return std::nullopt;
        if (*n == 1) return SignatureInfo{4, false};
        if (*n == 2) return SignatureInfo{5, false};
        if (*n == 4) return SignatureInfo{7, false};
        // Number 6 gives version 9 and 23 gives 26, the current file version; 3 and 5 are refused.
        if (*n >= 6 && *n <= 23) return SignatureInfo{*n + 3, false};
    }
    return std::nullopt;
}

int SpeedMilliseconds(int speedIndex) {
    static constexpr int kMs[] = {50, 100, 200, 500, 1000, 2000};
    return (speedIndex >= 0 && speedIndex < 6) ? kMs[speedIndex] : 2000;
}

int RequestPeriodMs(bool automatic, int points, int speedIndex, int tenths) {
    // Multiplied in 64 bits so the clamp sees the true product: 400 points at index 5 give 800000
    // ms, 5 tenths give 500 ms.
    const long long ms = automatic ? static_cast<long long>(points) * SpeedMilliseconds(speedIndex)
                                   : static_cast<long long>(tenths) * 100;
    if (ms < 0) return 0;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

void SanitizeFixedText(char* field, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(field[i]);
        if (c == 0) return;  // terminated within the field: keep
        // A bad character, like a missing NUL, leads to clearing the whole field; bytes after a
        // valid NUL stay unchecked.
        if (c < 0x20 || c > 0x7E) break;
    }
    std::memset(field, 0, size);
}

int TranslateOldSensorType(int code) {
    // Apply once only, since old and new codes overlap: 1 becomes 5, and a second pass would make
    // it 6. Code 4 and unlisted codes stay unchanged.
    switch (code) {
    case 0: return 4;
    case 1: return 5;
    case 2: return 10;
    case 3: return 11;
    case 5: return 6;
    case 6: return 8;
    case 7: return 9;
    case 8: return 2;
    case 9: return 3;
    case 10: return 7;
    case 11: return 12;
    default: return code;
    }
}

}  // namespace doc
