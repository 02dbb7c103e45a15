#include "platform/plcimage/pressure_word.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plcimage {

std::uint16_t EncodePressureWord(float value) {
    // A pressure below zero has no encoding (its negative mantissa would be
    // added into the exponent field and read back as another pressure).
    if (std::isnan(value) || value < 0.0f)
        return 0;
    if (std::isinf(value))
        value = 1e25f;
    char text[64];
    std::snprintf(text, sizeof text, "%4.2e", double(value));
    const char* e = std::strchr(text, 'e');
    if (!e)
        return 0;
    int exponent = std::atoi(e + 1);
    char digits[64] = {};
    std::size_t k = 0;
    for (const char* p = text; p < e && k + 1 < sizeof digits; ++p)
        if (*p != '.')
            digits[k++] = *p;
    int mantissa = std::atoi(digits);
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
    return std::strtod(text, nullptr);
}

}  // namespace plcimage
