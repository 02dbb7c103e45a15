#pragma once
// The text rules of the bit monitor and its ten-key pad: field parsers,
// address and value checks, the pad's key rules and its result format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bitmonitor {

// True when every character is a digit 0..9 (also for an empty text).
bool IsDecimalText(std::string_view text);

// The value of the hexadecimal digits from the 1-based `position` up to the
// next ',' (other characters skipped); `position` moves past the ','. At most
// the low 32 bits are kept.
std::uint32_t ParseHexField(std::string_view text, std::size_t& position);

// Collects "+-.0123456789Ee" from the 1-based `position` up to the next ','
// (other characters skipped), `position` moves past the ','; nothing
// collected gives 0. nullopt when what was collected is not a whole number
// text ("1.5E-", "-", "1-2").
std::optional<double> ParseFloatField(std::string_view text, std::size_t& position);

// A row address: 'D', 'R' or 'E' and 1 to 6 digits.
struct RowAddress {
    char device = 'D';
    int number = 0;
};
std::optional<RowAddress> ParseRowAddress(std::string_view text);

// Enter in an address edit: the text as it stays ("" when emptied).
// D/R + digits stay; digits alone get `tag` in front; anything else is
// emptied.
std::string CheckAddressText(std::string_view text, char tag);

// Enter in a value edit: an optional leading '-' and at least one digit.
bool IsValueText(std::string_view text);

// The value of a Set: a whole number within -32768..65535; nullopt
// otherwise (the conversion report, nothing written).
std::optional<int> SetValue(std::string_view text);

// The conversion report of a text.
std::string ConversionReport(std::string_view text);

// The ten-key pad's key rule on input `t` ("0".."9", "-", ".", "E", "BS",
// "C"); nullopt when the key is refused (a beep).
std::optional<std::string> ApplyPadKey(const std::string& t, std::string_view key);
inline constexpr std::size_t kPadMaxChars = 10;

// A printf format the pad takes: exactly one conversion of a double
// (e, E, f, F, g, G) with flags, a width of at most 11 and a precision of
// at most 10 (what a 16-bit or 32-bit word can show: ten digits and a sign),
// any text around it and "%%". Wider ones would let a settings file make
// printf fill gigabytes.
inline constexpr int kPadFormatMaxWidth = 11;
inline constexpr int kPadFormatMaxPrecision = 10;
bool IsPadFormat(std::string_view format);

// Formats the accepted value: a format with '%' as printf with a double
// (the value plainly, "%g", when IsPadFormat refuses it), any other as a
// picture; picture "0" is the value rounded half away from zero to a whole
// number.
std::string FormatPadValue(double value, const std::string& format);

}  // namespace bitmonitor
