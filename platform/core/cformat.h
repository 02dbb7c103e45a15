#pragma once
// printf-style formatting into std::string with the C runtime behaviour the
// stored files, logs and host messages expect: %e, %E and %g print at least
// three exponent digits ("%.2e" of 1.23e-5 is "1.23e-005"), "%I64d" /
// "%I64u" / "%I64x" take 64-bit integers, and numbers always use a decimal
// point, whatever the user's locale.
#include <cstdarg>
#include <string>

namespace plat {

// Three-digit exponents (the default for every text the program writes).
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vcformat(const char* fmt, va_list args);
// Two-digit exponents, for the few texts that use the C library's own form.
std::string cformat2(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Rewrites every exponent in `text` ("e-05", "E+12") to at least three digits.
std::string widenExponents(std::string text);

// strtod that reads a decimal point whatever the locale.
double strtodC(const char* text, char** end = nullptr);

// Sets LC_NUMERIC to "C" for the whole process, so snprintf / strtod callers
// also read and write decimal points (the window layer calls it when the
// application starts, after Qt has adopted the user's locale).
void useClassicNumericLocale();

}  // namespace plat
