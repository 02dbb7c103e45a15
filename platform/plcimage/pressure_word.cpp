#include "platform/plcimage/pressure_word.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/cformat.h"

namespace plcimage {

std::uint16_t EncodePressureWord(float value) {
    // A pressure below zero has no encoding (its negative mantissa would be
    // added into the exponent field and read back as another pressure).
    if (std::isnan(value) || value < 0.0f)
        return 0;
    if (std::isinf(value))
        value = 1e25f;
    // Formatted and read back without the process locale: a comma locale
    // would write "2,00e-03" and cut the mantissa at the comma.
    const std::string text = plat::cformat2("%4.2e", double(value));
    const std::size_t e = text.find('e');
    if (e == std::string::npos)
        return 0;
    int exponent = 0;
    const char* expText = text.c_str() + e + 1;
    if (*expText == '+')
        ++expText;
    std::from_chars(expText, text.c_str() + text.size(), exponent);
    std::string digits;
    for (std::size_t p = 0; p < e; ++p)
        if (text[p] >= '0' && text[p] <= '9')
            digits += text[p];
    int mantissa = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), mantissa);
    if (exponent < -19)
        exponent = -19;
    if (exponent > 19)
        exponent = 19;
    unsigned word = unsigned(std::abs(exponent) * 1000 + mantissa) & 0xFFFFu;
    if (exponent < 0)
        word = (word + 0x8000u) & 0xFFFFu;
    return std::uint16_t(word);
}

double DecodePressureWord(std::uint16_t word) {
    char d[8];
    std::snprintf(d, sizeof d, "%05d", int(word & 0x7FFF));
    char text[16];
    std::snprintf(text, sizeof text, "%c.%c%ce%c%c%c", d[2], d[3], d[4], (word & 0x8000) ? '-' : '+', d[0], d[1]);
    return plat::strtodC(text, nullptr);
}

}  // namespace plcimage
