/*
 * Formats printf-style text by taking the format string apart and handing its conversions to
 * snprintf one at a time. vformat copies literal text, parses a conversion into a Spec, reads the
 * matching argument and rebuilds a specification the C library accepts. Floating conversions pass
 * through formatFloating, which can widen the exponent and then pad the result itself. The
 * thread's locale is switched for the length of a vformat call, while strtodC hands the same
 * cached locale to strtod_l. cformat, vcformat and cformat2 differ in how the arguments arrive and
 * in whether three exponent digits are asked for.
 */
#include "platform/core/cformat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <string_view>

namespace plat {

namespace {

// Compares characters directly, so the locale has no say and a negative char is acceptable, which
// std::isdigit does not allow.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Created once on first use and kept for the life of the process, because later calls reuse it. A
// null result means newlocale failed, and the callers here test for that.
locale_t classicLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Switches the calling thread to the "C" locale for the life of the scope.
class ClassicNumbers {
public:
    // uselocale returns the locale that was in force, which the destructor puts back. If the
    // classic locale could not be created, nothing is switched and previous_ is null, so the
    // destructor does nothing either.
    ClassicNumbers() : previous_(classicLocale() ? uselocale(classicLocale()) : locale_t(0)) {}
    ~ClassicNumbers() {
        if (previous_)
            uselocale(previous_);
    }
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t previous_;
};

// One conversion of a format string, already split into its parts.
struct Spec {
    std::string flags;
    int width = -1;       // -1: none
    int precision = -1;   // -1: none
    std::string length;   // "", "hh", "h", "l", "ll", "j", "z", "t", "L"
    char conv = 0;
    bool leftAlign() const { return flags.find('-') != std::string::npos; }
    bool zeroPad() const { return flags.find('0') != std::string::npos; }
    // Joins the parts in the order printf requires: flags "-", width 8, precision 3, length "ll"
    // and conversion 'd' give "%-8.3lld". With withWidth false the 8 is left out, for a caller
    // that pads afterwards.
    std::string build(bool withWidth) const {
        std::string s = "%" + flags;
        if (withWidth && width >= 0)
            s += std::to_string(width);
        if (precision >= 0)
            s += "." + std::to_string(precision);
        s += length;
        s += conv;
        return s;
    }
};

template <typename T>
std::string formatOne(const std::string& spec, T value) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0)
        return {};
    // snprintf returns the length of the full text without its terminator. Up to 127 characters
    // fit in buf; from 128 on the text was cut, so it is formatted again into a string with one
    // extra byte for the NUL, which resize then drops.
    if (static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Index of the exponent digits in a formatted number ("1.5e-05": 4), or npos.
std::size_t exponentDigits(std::string_view s) {
    // Requiring a digit or point before the letter, and a sign and digit after it, keeps ordinary
    // words from matching. In "1.5e-05" the 'e' is at 3, so the result is 5, the first digit after
    // the sign.
    for (std::size_t i = 1; i + 2 < s.size(); ++i) {
        if ((s[i] == 'e' || s[i] == 'E') && (s[i + 1] == '+' || s[i + 1] == '-') &&
            (isDigit(s[i - 1]) || s[i - 1] == '.') && isDigit(s[i + 2]))
            return i + 2;
    }
    return std::string_view::npos;
}

// Pads a three-digit-exponent number to the field width the way the C
// runtime does: the extra digit uses up padding first.
std::string padTo(std::string body, const Spec& spec) {
    if (spec.width < 0 || static_cast<int>(body.size()) >= spec.width)
        return body;
    std::size_t pad = static_cast<std::size_t>(spec.width) - body.size();
    if (spec.leftAlign())
        return body + std::string(pad, ' ');
    bool finite = body.find_first_of("0123456789") != std::string::npos &&
                  body.find("inf") == std::string::npos && body.find("INF") == std::string::npos &&
                  body.find("nan") == std::string::npos && body.find("NAN") == std::string::npos;
    // Zeros go between the sign and the digits: "-1.5e-005" in width 12 becomes "-0001.5e-005".
    // Infinity and NaN get spaces instead, as in printf. A '-' flag has already returned above, so
    // it overrides '0'.
    if (spec.zeroPad() && finite) {
        std::size_t signEnd = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        return body.substr(0, signEnd) + std::string(pad, '0') + body.substr(signEnd);
    }
    return std::string(pad, ' ') + body;
}

std::string formatFloating(const Spec& spec, long double value, bool isLong, bool threeDigits) {
    // %f and the hexadecimal %a produce no decimal 'e' exponent, so they take the direct route and
    // snprintf does their padding.
    bool exponential = spec.conv == 'e' || spec.conv == 'E' || spec.conv == 'g' || spec.conv == 'G';
    if (!threeDigits || !exponential) {
        std::string full = spec.build(true);
        return isLong ? formatOne(full, value) : formatOne(full, static_cast<double>(value));
    }
    // Format without the width, widen the exponent, then pad.
    std::string bare = spec.build(false);
    // Without 'L' in the specification snprintf reads a double, so the value is narrowed back
    // first. For 1.5 and "%10.2e" the bare "1.50e+00" widens to "1.50e+000" and gets one space;
    // padding before widening would give 11 characters.
    std::string s = isLong ? formatOne(bare, value) : formatOne(bare, static_cast<double>(value));
    return padTo(widenExponents(std::move(s)), spec);
}

std::string vformat(const char* fmt, va_list args, bool threeDigits) {
    std::string out;
    if (!fmt)
        return out;
    // Must outlive the snprintf calls below. As a scoped object it restores the caller's locale on
    // every way out, including an exception from a string allocation.
    const ClassicNumbers classic;
    for (const char* p = fmt; *p;) {
        if (*p != '%') {
            const char* q = p;
            while (*q && *q != '%')
                ++q;
            out.append(p, static_cast<std::size_t>(q - p));
            p = q;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Spec spec;
        // A leading 0 is consumed here as a flag, so "%08d" gives flag '0' and width 8.
        while (*p && std::string_view("-+ #0'").find(*p) != std::string_view::npos)
            spec.flags += *p++;
        if (*p == '*') {
            // A negative '*' width means left alignment, as in C: -8 becomes the flag '-' and
            // width 8.
            int w = va_arg(args, int);
            if (w < 0) {
                spec.flags += '-';
                w = -w;
            }
            spec.width = w;
            ++p;
        } else if (isDigit(*p)) {
            spec.width = 0;
            while (isDigit(*p))
                spec.width = spec.width * 10 + (*p++ - '0');
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                int pr = va_arg(args, int);
                // A negative '*' precision counts as none given, which differs from 0.
                spec.precision = pr < 0 ? -1 : pr;
                ++p;
            } else {
                while (isDigit(*p))
                    spec.precision = spec.precision * 10 + (*p++ - '0');
            }
        }
        // The rewritten length serves both the rebuilt specification and the choice of argument
        // type below: "%I64x" becomes "%llx" and reads an unsigned long long.
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            spec.length = "ll";  // "%I64d": a 64-bit integer
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            p += 3;  // "%I32d": an int
        } else if (p[0] == 'I' && p[1] && std::string_view("diouxX").find(p[1]) != std::string_view::npos) {
            spec.length = "z";  // "%Iu": a size_t
            ++p;
        }
        while (*p && std::string_view("hljztL").find(*p) != std::string_view::npos)
            spec.length += *p++;
        spec.conv = *p;
        if (!*p) {  // a lone '%' at the end is copied as it is
            out.append(start);
            break;
        }
        ++p;
        const std::string& len = spec.length;
        std::string full = spec.build(true);
        // The type read must match what the caller passed, since a wrong va_arg type also upsets
        // the arguments after it.
        switch (spec.conv) {
        case 'd': case 'i':
            if (len == "ll") out += formatOne(full, va_arg(args, long long));
            else if (len == "l") out += formatOne(full, va_arg(args, long));
            else if (len == "j") out += formatOne(full, va_arg(args, intmax_t));
            else if (len == "z" || len == "t") out += formatOne(full, va_arg(args, std::ptrdiff_t));
            else out += formatOne(full, va_arg(args, int));  // hh and h promote to int
            break;
        case 'u': case 'x': case 'X': case 'o':
            if (len == "ll") out += formatOne(full, va_arg(args, unsigned long long));
            else if (len == "l") out += formatOne(full, va_arg(args, unsigned long));
            else if (len == "j") out += formatOne(full, va_arg(args, uintmax_t));
            else if (len == "z" || len == "t") out += formatOne(full, va_arg(args, std::size_t));
            else out += formatOne(full, va_arg(args, unsigned int));
            break;
        case 'c':
            if (len == "l") out += formatOne(full, static_cast<wint_t>(va_arg(args, wint_t)));
            else out += formatOne(full, va_arg(args, int));
            break;
        case 's':
            if (len == "l") {
                out += formatOne(full, va_arg(args, const wchar_t*));
            } else {
                // The substitute text still goes through the specification, so width and precision
                // apply to it too.
                const char* s = va_arg(args, const char*);
                out += formatOne(full, s ? s : "(null)");
            }
            break;
        case 'p':
            out += formatOne(full, va_arg(args, void*));
            break;
        // Only 'L' selects long double. A float argument is promoted to double when passed, and
        // "%lf" means the same as "%f".
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            if (len == "L")
                out += formatFloating(spec, va_arg(args, long double), true, threeDigits);
            else
                out += formatFloating(spec, va_arg(args, double), false, threeDigits);
            break;
        // Prints nothing, but still takes the argument so that later conversions read their own.
        case 'n':
            // Writing through a pointer from a format string is never wanted.
            (void)va_arg(args, void*);
            break;
        default:
            // Unknown conversion: copy it as text, consume nothing.
            out.append(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    return out;
}

}  // namespace

std::string widenExponents(std::string text) {
    std::string out;
    out.reserve(text.size() + 4);
    std::size_t i = 0;
    while (i < text.size()) {
        // The search runs on the rest of the text, so rel is relative to i. Every round moves i
        // past the exponent just handled, and several numbers in one text are all widened: "1e-05
        // 2E+12" becomes "1e-005 2E+012".
        std::size_t rel = exponentDigits(std::string_view(text).substr(i));
        if (rel == std::string_view::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        std::size_t d = i + rel;
        std::size_t e = d;
        while (e < text.size() && isDigit(text[e]))
            ++e;
        out.append(text, i, d - i);
        // "05" has two digits and gains one zero; an exponent of three or more digits is copied
        // unchanged.
        if (e - d < 3)
            out.append(3 - (e - d), '0');
        out.append(text, d, e - d);
        i = e;
    }
    return out;
}

double strtodC(const char* text, char** end) {
    // The locale is passed explicitly, so the thread's own setting is left alone. Plain strtod,
    // which follows the current locale, is the fallback when newlocale failed.
    if (locale_t c = classicLocale())
        return strtod_l(text, end, c);
    return std::strtod(text, end);
}

// setlocale changes state shared by all threads and can race with their locale-dependent calls, so
// this belongs in start-up, before other threads run.
void useClassicNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

std::string vcformat(const char* fmt, va_list args) {
    // Reading arguments uses up a va_list, so the work is done on a copy and the caller can still
    // use args afterwards.
    va_list copy;
    va_copy(copy, args);
    std::string s = vformat(fmt, copy, true);
    va_end(copy);
    return s;
}

std::string cformat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args, true);
    va_end(args);
    return s;
}

std::string cformat2(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args, false);
    va_end(args);
    return s;
}

}  // namespace plat
