#include "recipes/threshold_text.h"

#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/core/cformat.h"

namespace recipes {

std::string FormatThresholdText(float value) {
    if (!std::isfinite(value)) {
        const char* word = std::isnan(value) ? "nan" : "inf";
        return std::string(std::signbit(value) ? "-" : " ") + word;
    }
    // The "%9.2e" text with a two-digit exponent (a float's exponent never
    // needs a third), made without the locale: the dialogs format twenty of
    // them on every scroll step.
    char buf[32];
    buf[0] = ' ';
    const double v = static_cast<double>(value);
    const auto r = std::to_chars(buf + 1, buf + sizeof buf, v, std::chars_format::scientific, 2);
    const char* begin = buf[1] == '-' ? buf + 1 : buf;
    return std::string(begin, static_cast<const char*>(r.ptr));
}

std::string FormatPercentText(float value) { return plat::cformat2("%.1f", static_cast<double>(value)); }

float ParseThresholdText(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    // Only a decimal number counts: sign, then a digit or a point followed by
    // a digit. Words ("inf", "nan") and "0x" forms read as no number.
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    const bool digit = std::isdigit(static_cast<unsigned char>(q[0])) ||
                       (q[0] == '.' && std::isdigit(static_cast<unsigned char>(q[1])));
    if (!digit) return 0.0f;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) return 0.0f;
    const double v = plat::strtodC(p);
    if (std::isnan(v)) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

float StoredThreshold(float stored, const std::string& text, const std::string& shownText) {
    if (text == shownText && std::isfinite(stored)) return stored;
    return ParseThresholdText(text);
}

}  // namespace recipes
