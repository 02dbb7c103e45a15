/*
 * Holds the text rules of the bit monitor and its key pad, free of any window: parsing addresses,
 * values and comma-separated fields, judging each pad key and formatting the pad's number. Input
 * that does not fit comes back as nullopt, false or an empty string, and the caller decides
 * whether to report it. The functions share no state; the field parsers carry their place in a
 * 1-based position that the caller owns and passes on from call to call.
 */
#include "bitmonitor/bit_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bitmonitor {

namespace {
// A plain range test that depends on no locale and is also defined for negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The characters from the 1-based position up to the next ','.
std::string_view field(std::string_view text, std::size_t& position) {
    // Positions 0 and 1 both mean the first character.
    const std::size_t start = position == 0 ? 0 : position - 1;
    if (start >= text.size()) {
        position = text.size() + 1;
        return {};
    }
    const std::size_t comma = text.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    // In "1A,2B" from position 1 the comma is at index 2, so the position becomes 4, the place of
    // "2". Without a comma it lands past the end, and the next call returns an empty field.
    position = end + 2;  // past the ','
    return text.substr(start, end - start);
}

// A whole decimal number text: [+-] digits [. digits] [E [+-] digits],
// with at least one mantissa digit.
bool wholeNumberText(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    // Refuses a lone sign or ".", while "5." and ".5" pass.
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exp = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    // Leftover characters fail the text, as in "1-2".
    return i == s.size();
}
}  // namespace

// An empty text passes, so callers that need a digit check the length themselves.
bool IsDecimalText(std::string_view text) {
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Characters that are no hexadecimal digits are skipped rather than ending the number: "1G2" gives
// 0x12. An empty field gives 0, and past eight digits only the low 32 bits remain.
std::uint32_t ParseHexField(std::string_view text, std::size_t& position) {
    std::uint32_t v = 0;
    for (char c : field(text, position)) {
        int d = -1;
        if (isDigit(c))
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d >= 0)
            v = v * 16 + std::uint32_t(d);
    }
    return v;
}

// Drops characters that cannot belong to a number, then judges the rest: "12 kg" gives 12, a field
// with nothing left gives 0, and "1-2" gives nullopt.
std::optional<double> ParseFloatField(std::string_view text, std::size_t& position) {
    std::string collected;
    for (char c : field(text, position))
        if (isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')
            collected += c;
    if (collected.empty())
        return 0.0;
    if (!wholeNumberText(collected))
        return std::nullopt;
    errno = 0;
    // The shape is already checked, so no end pointer is needed. A value too large for a double,
    // such as 1E400, turns infinite and is refused below.
    const double v = std::strtod(collected.c_str(), nullptr);
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<RowAddress> ParseRowAddress(std::string_view text) {
    // A capital letter and one to six digits. The limit keeps the number at 999999 or less, so the
    // sum below cannot overflow an int.
    if (text.size() < 2 || text.size() > 7)
        return std::nullopt;
    const char d = text[0];
    if (d != 'D' && d != 'R' && d != 'E')
        return std::nullopt;
    int n = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return RowAddress{d, n};
}

std::string CheckAddressText(std::string_view text, char tag) {
    if (text.empty())
        return {};
    if (text[0] == 'D' || text[0] == 'R')
        return IsDecimalText(text.substr(1)) ? std::string(text) : std::string();
    // A bare number takes the field's tag: "2000" with tag 'R' becomes "R2000".
    if (IsDecimalText(text))
        return std::string(1, tag) + std::string(text);
    return {};
}

// One leading minus is allowed but no plus, and "-" alone fails because nothing is left after it.
bool IsValueText(std::string_view text) {
    if (!text.empty() && text[0] == '-')
        text.remove_prefix(1);
    return !text.empty() && IsDecimalText(text);
}

std::optional<int> SetValue(std::string_view text) {
    // The length cap keeps the number well inside 64 bits, so strtoll cannot overflow before the
    // range test.
    if (!IsValueText(text) || text.size() > 12)
        return std::nullopt;
    const long long v = std::strtoll(std::string(text).c_str(), nullptr, 10);
    if (v < -32768 || v > 65535)
        return std::nullopt;
    return int(v);
}

std::string ConversionReport(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value.";
}

// Returns the new text, or nullopt when the key changes nothing. BS and C come before the length
// test so that a full text can still be shortened.
std::optional<std::string> ApplyPadKey(const std::string& t, std::string_view key) {
    if (key == "BS")
        return t.empty() ? std::nullopt : std::optional<std::string>(t.substr(0, t.size() - 1));
    if (key == "C")
        return t.empty() ? std::nullopt : std::optional<std::string>(std::string());
    if (t.size() >= kPadMaxChars)
        return std::nullopt;
    const bool endsDigit = !t.empty() && isDigit(t.back());
    if (key == "-") {
        // A sign may open the mantissa or the exponent: "1E" becomes "1E-", but "12" refuses it.
        if (t.empty() || t.back() == 'E')
            return t + "-";
        return std::nullopt;
    }
    if (key == ".") {
        if (endsDigit && t.find('.') == std::string::npos)
            return t + ".";
        return std::nullopt;
    }
    if (key == "E") {
        if (endsDigit && t.find('E') == std::string::npos)
            return t + "E";
        return std::nullopt;
    }
    if (key.size() == 1 && isDigit(key[0]))
        return t + std::string(key);
    return std::nullopt;
}

// Guards the snprintf in FormatPadValue, which passes exactly one double. "%s", "%*f" or "%f %f"
// would read an argument of the wrong type or one that is not there, so they fail here.
bool IsPadFormat(std::string_view format) {
    if (format.size() >= 64)
        return false;
    // A run of at most two digits no larger than `max`; false past that.
    const auto number = [&format](std::size_t& j, int max) {
        int v = 0, digits = 0;
        while (j < format.size() && isDigit(format[j])) {
            // Stopping at the third digit also keeps `v` from overflowing.
            if (++digits > 2)
                return false;
            v = v * 10 + (format[j++] - '0');
        }
        return v <= max;
    };
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
            ++j;
        if (!number(j, kPadFormatMaxWidth))
            return false;
        if (j < format.size() && format[j] == '.' && !number(++j, kPadFormatMaxPrecision))
            return false;
        if (j >= format.size() || std::string_view("eEfFgG").find(format[j]) == std::string_view::npos)
            return false;
        ++conversions;
        // Resumes after the conversion letter, so its characters are not scanned twice.
        i = j;
    }
    return conversions == 1;
}

std::string FormatPadValue(double value, const std::string& format) {
    if (format.find('%') != std::string::npos) {
        char buf[128];
        // A '%' format that fails the check falls back to "%g" and is never handed to snprintf.
        if (IsPadFormat(format))
            std::snprintf(buf, sizeof buf, format.c_str(), value);
        else
            std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    // Picture formats: "0" and "#" digits, an optional '.' with its
    // decimals; the value rounded half away from zero.
    const std::size_t dot = format.find('.');
    int decimals = 0;
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i)
            ++decimals;
    const double scale = std::pow(10.0, decimals);
    // With "0.00", 0.125 scales to 12.5, rounds to 13 and gives "0.13"; rounding here leaves
    // snprintf no tie to settle.
    const double rounded = std::round(value * scale) / scale;  // std::round: half away from zero
    char buf[128];
    // A small negative such as -0.001 rounds to negative zero, which would print as "-0.00"; the
    // test replaces it with plain zero.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded == 0 ? 0.0 : rounded);
    return buf;
}

}  // namespace bitmonitor
