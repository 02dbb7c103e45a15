/*
 * Checks the packing of a pressure into a 16-bit word with three significant digits. Bit 15 marks
 * a negative exponent; the other bits hold the exponent times 1000 plus the mantissa times 100. So
 * 1.23e-5 gives 0x8000 + 5000 + 123 = 37891.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/plcimage/pressure_word.h"
#include "tests/support/comma_locale.h"

using plcimage::DecodePressureWord;
using plcimage::EncodePressureWord;

TEST(PressureWord, Encodes) {
    struct Case {
        float value;
        int word;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The exponent stops at 19 in either direction. Rounding comes before packing: 9.996e-6
    // becomes 1.00e-5, hence 5100.
    const Case cases[] = {
        {1.23e-5f, 37891},           // 0x9403
        {2.5e3f, 3250},
        {0.0f, 0},
        {1e-25f, 0x8000 + 19100},    // exponent limited, mantissa stays
        {1e25f, 19100},
        {9.996e-6f, 0x8000 + 5100},  // the formatting rounds up
        {1.0f, 100},
        {9.99e-1f, 0x8000 + 1999},
        {-1.23e-5f, 0},              // negatives have no encoding
        {-0.0f, 0},
        {std::nanf(""), 0},
        {inf, 19100},
        {-inf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodePressureWord(c.value), c.word);
    }
}

TEST(PressureWord, Decodes) {
    struct Case {
        int word;
        double value;
    };
    // Decoding accepts exponents beyond the encoder's limit: 32767 splits into 32 and 767, giving
    // 7.67e32. A zero mantissa means 0 whatever the exponent.
    const Case cases[] = {
        {37891, 1.23e-5}, {3250, 2.5e3}, {0, 0.0},       {0x8000, 0.0},
        {19100, 1e19},    {100, 1.0},    {20000, 0.0},   {20123, 1.23e20},
        {32767, 7.67e32}, {0x8000 + 32767, 7.67e-32},    {0x8000 + 25999, 9.99e-25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_DOUBLE_EQ(DecodePressureWord(std::uint16_t(c.word)), c.value);
    }
}

TEST(PressureWord, RoundTripKeepsThreeDigits) {
    // Compared as a ratio, since the values span many powers of ten.
    for (float v : {1.23e-5f, 4.56e-9f, 7.89e2f, 1e-19f, 5.55e19f}) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(DecodePressureWord(EncodePressureWord(v)) / v, 1.0, 1e-6);
    }
}

TEST(PressureWord, CommaLocaleChangesNothing) {
    // A decimal comma would upset any conversion that goes through locale-dependent text.
    testenv::CommaLocale german(TEST_LOCALE_DIR);
    ASSERT_TRUE(german.active) << "could not build the de_DE locale with localedef";
    struct Case {
        float value;
        int word;
    };
    for (const Case& c : {Case{2e-3f, 0x8000 + 3200}, Case{1.23e-5f, 37891}, Case{2.5e3f, 3250}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodePressureWord(c.value), c.word);
        EXPECT_NEAR(DecodePressureWord(std::uint16_t(c.word)) / c.value, 1.0, 1e-6);
    }
}
