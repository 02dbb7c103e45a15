#pragma once
// Bounded parsing of the comma-separated number lines of the settings files
// ([SensorType], [RCP]) with the rules of the classic formatted scan: blanks
// before a number are skipped, the separator must follow the number at once,
// and scanning stops at the first value that does not convert. Never reads
// past the text and never overflows (out-of-range integers keep their low
// 32 bits, as a narrowing store would).
#include <cstdint>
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
    void skipBlanks();
    std::string_view text_;
    std::size_t pos_ = 0;
    int count_ = 0;
    bool stopped_ = false;
};

// Leading 64-bit integer of a text, saturating; 0 when there is none.
std::int64_t leadingInt64(std::string_view text);
// Leading floating-point number of a text; 0 when there is none.
double leadingDouble(std::string_view text);
// Leading base-16 number of a text ("0x00ff00" or "00ff00"); 0 when none.
std::uint32_t leadingHex(std::string_view text);

}  // namespace appscan
