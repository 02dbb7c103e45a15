#pragma once
// Bounded parsing of the comma-separated number lines of the settings files
// ([SensorType], [RCP]) with the rules of the classic formatted scan: blanks
// before a number are skipped, the separator must follow the number at once,
// and scanning stops at the first value that does not convert. Never reads
// past the text and never overflows (out-of-range integers keep their low
// 32 bits, as a narrowing store would).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace appscan {

class ValueScanner {
public:
    explicit ValueScanner(std::string_view text) : text_(text) {}
    // Next integer; for values after the first, the separator ',' must come
    // first. False when no value could be read (the scanner then stays stopped).
    bool nextInt(std::int32_t& out);
    // Next floating-point value (decimal or exponent notation).
    bool nextFloat(double& out);
    // Next integer separated by blanks only (no comma expected).
    bool nextBlankSeparatedInt(std::int32_t& out);
    int count() const { return count_; }

private:
    bool separator();
    // One value: separator (when asked), blanks, then the number; a failure
    // stops the scanner for good.
    template <class T>
    bool take(bool commaSeparated, bool (*parse)(std::string_view, std::size_t&, T&), T& out);
    void skipBlanks();
    std::string_view text_;
    std::size_t pos_ = 0;
    int count_ = 0;
    bool stopped_ = false;
};

// A settings line "name,v1,v2,..." split at its first comma: the name (at
// most maxName characters; a longer one is cut and its next character
// skipped as the comma would be) and where the values start.
struct NamedLine {
    std::string name;
    std::string_view values;
};
NamedLine splitNamedLine(std::string_view text, std::size_t maxName);

// Copies `text` into a fixed, NUL-padded buffer, always terminated.
template <std::size_t N>
void copyText(char (&dst)[N], std::string_view text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memset(dst, 0, N);
    std::memcpy(dst, text.data(), n);
}

// Leading 64-bit integer of a text, saturating; 0 when there is none.
std::int64_t leadingInt64(std::string_view text);
// Leading floating-point number of a text; 0 when there is none.
double leadingDouble(std::string_view text);
// Leading base-16 number of a text ("0x00ff00" or "00ff00"); 0 when none.
std::uint32_t leadingHex(std::string_view text);

}  // namespace appscan
