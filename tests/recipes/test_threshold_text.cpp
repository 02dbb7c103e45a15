// Threshold texts: the shown form of a limit and the reading of typed text.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "recipes/threshold_text.h"

using namespace recipes;

TEST(ThresholdText, FormatsNineCharactersWithATwoDigitExponent) {
    struct Case {
        float value;
        const char* text;
    };
    // 9.995e-6 rounds up past 9.99, so the mantissa becomes 1.00 and the exponent rises by one.
    // 1e-45f is held as the smallest subnormal, about 1.4e-45, hence its text. NaN and infinity
    // keep the sign column but are shorter than nine characters.
    const Case cases[] = {
        {1e-5f, " 1.00e-05"},
        {-2500.0f, "-2.50e+03"},
        {0.0f, " 0.00e+00"},
        {1e-45f, " 1.40e-45"},
        {FLT_MAX, " 3.40e+38"},
        {-0.0f, "-0.00e+00"},
        {0.005f, " 5.00e-03"},
        {9.995e-6f, " 1.00e-05"},
        {1.235e-6f, " 1.24e-06"},
        {-FLT_MAX, "-3.40e+38"},
        {1.234e-6f, " 1.23e-06"},
        {std::numeric_limits<float>::quiet_NaN(), " nan"},
        {std::numeric_limits<float>::infinity(), " inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatThresholdText(c.value), c.text) << c.value;
    EXPECT_EQ(FormatPercentText(12.34f), "12.3");
    EXPECT_EQ(FormatPercentText(0.04f), "0.0");
}

TEST(ThresholdText, ReadsTheLeadingDecimalNumberOnly) {
    struct Case {
        const char* text;
        float value;
    };
    // Overflow is clamped to the largest float of its sign, and underflow gives 0. The words and
    // the hex form, which strtof would accept, read as 0 here; "0x10" ends at the x.
    const Case cases[] = {
        {"abc", 0.0f},           {"1.5e-6xyz", 1.5e-6f}, {" -2", -2.0f},  {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},     {"1e400", FLT_MAX},     {"nan", 0.0f},   {"-inf", 0.0f},
        {"infinity", 0.0f},      {"0x10", 0.0f},         {"", 0.0f},      {" 1.00e-05", 1e-5f},
        {".5", 0.5f},            {"-.5e1", -5.0f},       {"+3", 3.0f},    {"1e-50", 0.0f},
    };
    for (const Case& c : cases) {
        const float v = ParseThresholdText(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
}

// The text shows only three digits, so reading 1.234e-6 back from its own cell would turn it into
// 1.23e-6. Text equal to what was shown therefore returns the stored value, except that a stored
// NaN becomes 0.
TEST(ThresholdText, AnUntouchedCellKeepsAFiniteStoredValue) {
    const float stored = 1.234e-6f;
    const std::string shown = FormatThresholdText(stored);
    EXPECT_EQ(StoredThreshold(stored, shown, shown), stored);
    EXPECT_EQ(StoredThreshold(stored, " 1.23e-06x", shown), 1.23e-6f) << "changed text is read";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(StoredThreshold(nan, FormatThresholdText(nan), FormatThresholdText(nan)), 0.0f);
    EXPECT_EQ(StoredThreshold(12.34f, FormatPercentText(12.34f), FormatPercentText(12.34f)), 12.34f);
    // "12.34" differs from the shown "12.3", so this value comes from the typed text.
    EXPECT_EQ(StoredThreshold(12.34f, "12.34", FormatPercentText(12.34f)), 12.34f);
}
