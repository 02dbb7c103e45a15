#pragma once
// One pressure in one 16-bit PLC word: bits 0..14 hold |E| x 1000 + M, where
// E is the decimal exponent (limited to -19..19) and M the three mantissa
// digits d.dd read as ddd; bit 15 is set when E is negative. 1.23e-5 is
// 0x8000 + 5123 = 37891; 0 is 0.
#include <cstdint>

namespace plcimage {

// Rounds as "%4.2e" does (9.996e-6 gives 1.00e-5). A negative value or NaN
// gives 0, infinity the largest pressure (as 1e+25).
std::uint16_t EncodePressureWord(float value);

// The inverse. Low 15 bits of 20,000 or more give exponents 20..32, which the
// encoder never writes; they decode by the same rule.
double DecodePressureWord(std::uint16_t word);

}  // namespace plcimage
