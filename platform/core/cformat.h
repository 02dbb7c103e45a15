#pragma once
// printf-style formatting into std::string with the C runtime behaviour the
// stored files, logs and host messages expect: %e, %E and %g print at least
// three exponent digits ("%.2e" of 1.23e-5 is "1.23e-005").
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

}  // namespace plat
