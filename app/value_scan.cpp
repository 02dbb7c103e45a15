/*
 * Reads numbers out of settings text, either value by value through ValueScanner or as a single
 * leading number through the free functions. The scanner's public calls go through take, which
 * checks the separator, skips blanks and hands the position to a parser; the parsers move that
 * position on success only. The leading functions have no failure result and give 0 when nothing
 * converts.
 */
#include "app/value_scan.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace appscan {

namespace {

// Blanks by table: one test per byte where a chain of comparisons needs six
// (settings files hold thousands of numbers).
constexpr std::array<bool, 256> kBlankTable = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) t[c] = true;
    return t;
}();

// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
bool isBlank(char c) { return kBlankTable.data()[static_cast<unsigned char>(c)]; }

// Parses [sign]digits at `pos`; wraps to the low 32 bits on overflow.
bool parseInt(std::string_view t, std::size_t& pos, std::int32_t& out) {
    std::size_t i = pos;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    std::uint32_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Unsigned arithmetic wraps without undefined behaviour: "4294967297" ends as 1.
        v = v * 10u + static_cast<std::uint32_t>(t[i] - '0');
        ++i;
    }
    if (i == digits) return false;
    if (neg) v = 0u - v;
    out = static_cast<std::int32_t>(v);
    pos = i;
    return true;
}

bool parseFloat(std::string_view t, std::size_t& pos, double& out) {
    // Copy a bounded candidate so strtod never reads beyond the text.
    std::size_t end = pos;
    // Letters other than e and E end the candidate, so "inf", "nan" and hexadecimal forms that
    // strtod knows are not taken.
    while (end < t.size() && (std::isdigit(static_cast<unsigned char>(t[end])) || t[end] == '+' ||
                              t[end] == '-' || t[end] == '.' || t[end] == 'e' || t[end] == 'E'))
        ++end;
    if (end == pos) return false;
    const std::string candidate(t.substr(pos, end - pos));
    char* stop = nullptr;
    const double v = std::strtod(candidate.c_str(), &stop);
    if (stop == candidate.c_str()) return false;
    out = v;
    // Advance only by what strtod used: for "1.5-2" the candidate is all five characters, but the
    // position stops after "1.5".
    pos += static_cast<std::size_t>(stop - candidate.c_str());
    return true;
}

}  // namespace

void ValueScanner::skipBlanks() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
}

bool ValueScanner::separator() {
    if (count_ == 0) return true;
    // Blanks before the comma are not skipped: "1, 2" yields two values, "1 ,2" only the first.
    if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        return true;
    }
    return false;
}

template <class T>
bool ValueScanner::take(bool commaSeparated, bool (*parse)(std::string_view, std::size_t&, T&), T& out) {
    if (stopped_ || (commaSeparated && !separator())) {
        stopped_ = true;
        return false;
    }
    skipBlanks();
    if (!parse(text_, pos_, out)) {
        stopped_ = true;
        return false;
    }
    ++count_;
    return true;
}

bool ValueScanner::nextInt(std::int32_t& out) { return take(true, parseInt, out); }

bool ValueScanner::nextFloat(double& out) { return take(true, parseFloat, out); }

bool ValueScanner::nextBlankSeparatedInt(std::int32_t& out) { return take(false, parseInt, out); }

NamedLine splitNamedLine(std::string_view text, std::size_t maxName) {
    const std::size_t comma = text.find(',');
    NamedLine line;
    std::size_t from = 0;
    // Without a comma the name stays empty and the whole text counts as values.
    if (comma == std::string_view::npos) {
        from = 0;
    } else if (comma <= maxName) {
        line.name = text.substr(0, comma);
        from = comma + 1;
    } else {
        // With maxName 3, "ABCDE,1" gives the name "ABC", drops "D" and leaves "E,1" as the
        // values.
        line.name = text.substr(0, maxName);
        from = maxName + 1;
    }
    line.values = text.substr(std::min(from, text.size()));
    return line;
}

std::int64_t leadingInt64(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        const int d = t[i] - '0';
        // The test comes before the multiplication so that it cannot overflow. At v =
        // 922337203685477580 a next digit 7 still fits exactly, while 8 gives kMax; further digits
        // then keep it there. Negative results therefore stop at -kMax.
        v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
    }
    return neg ? -v : v;
}

double leadingDouble(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    double v = 0.0;
    // A number too large for a double is no usable setting.
    if (!parseFloat(t, i, v) || !std::isfinite(v)) return 0.0;
    return v;
}

std::uint32_t leadingHex(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isBlank(t[i])) ++i;
    // Skip the prefix, because the digit loop would stop at the x and return 0.
    if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) i += 2;
    std::uint32_t v = 0;
    for (; i < t.size() && std::isxdigit(static_cast<unsigned char>(t[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        // In ASCII the digits sort below the letters, so one comparison separates them. Beyond
        // eight digits only the last eight count, as higher bits are shifted out.
        v = v * 16u + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return v;
}

}  // namespace appscan
