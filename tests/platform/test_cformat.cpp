/*
 * Checks printf-style formatting that writes exponents with at least three digits, a two-digit
 * counterpart, a function that widens exponents in finished text, and number parsing that ignores
 * the process locale. Most tests compare finished strings with expected ones, row by row. The last
 * test depends on order: it proves that a comma locale is in force, checks that the library's own
 * functions ignore it, then switches plain C formatting back as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <limits>

#include "platform/core/cformat.h"
#include "tests/support/comma_locale.h"

using namespace plat;

TEST(CFormat, ThreeDigitExponents) {
    // The extra exponent digit comes out of the padding, not on top of it. For 2.5e-9 under %10.2e
    // the two-digit form has eight characters and two blanks; the three-digit form has nine and
    // one blank. Zero padding gives up a zero and left-justified text a trailing blank in the same
    // way.
    struct Case { std::string got, want; } cases[] = {
        {cformat("%.2e", 1.23e-5), "1.23e-005"},
        {cformat("%10.2e", 2.5e-9), " 2.50e-009"},
        {cformat("%10.2e", 2e-9), " 2.00e-009"},
        {cformat("%10.2e", 0.0), " 0.00e+000"},
        {cformat("%10.2e", -2.5e-9), "-2.50e-009"},   // width fully used by the extra digit
        {cformat("%9.2e", 1.23e-5), "1.23e-005"},
        {cformat("%12.2e", 1.5e3), "   1.50e+003"},
        {cformat("%-12.2e|", 1.5e3), "1.50e+003   |"},
        {cformat("%012.2e", -1.5e3), "-001.50e+003"},
        {cformat("%+.1e", 7.0), "+7.0e+000"},
        {cformat("%e", 1.234e-7), "1.234000e-007"},
        {cformat("%E", 1.234e-7), "1.234000E-007"},
        {cformat("%3.2E", 1.5e-10), "1.50E-010"},
        {cformat("%.2e", 1e100), "1.00e+100"},
        {cformat("%.2e", 1e-300), "1.00e-300"},
        {cformat("%g", 1e-20), "1e-020"},
        {cformat("%G", 1.5e-20), "1.5E-020"},
        {cformat("%g", 0.5), "0.5"},
        {cformat("%g", 123456789.0), "1.23457e+008"},
        {cformat("%*.*e", 10, 1, 3e4), "  3.0e+004"},
        {cformat("%-*.1e|", 10, 3e4), "3.0e+004  |"},
        {cformat("%.2e", 9.999e-3), "1.00e-002"},
        {cformat("%Le", 1.5e-5L), "1.500000e-005"},
        {cformat("%10.2ePa ", 1.5e-7), " 1.50e-007Pa "},
        {cformat("%10.2eppm ", -2.0e12), "-2.00e+012ppm "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(CFormat, TwoDigitForm) {
    // The long after the double checks that arguments are still fetched in step.
    EXPECT_EQ(cformat2("%e %ld", 1.234e-7, 5L), "1.234000e-07 5");
    EXPECT_EQ(cformat2("%e", 0.0), "0.000000e+00");
    EXPECT_EQ(cformat2("%10.2e", 2.5e-9), "  2.50e-09");
}

TEST(CFormat, OtherConversionsPassThrough) {
    EXPECT_EQ(cformat("#%02dDD\r\n", 7), "#07DD\r\n");
    EXPECT_EQ(cformat("%s|%5s|%-5s|%c", "ab", "cd", "ef", 'g'), "ab|   cd|ef   |g");
    EXPECT_EQ(cformat("%04X %x %o %u", 255u, 255u, 8u, 4000000000u), "00FF ff 10 4000000000");
    // Each length modifier has to fetch an argument of its own size, or the values after it would
    // be read wrongly.
    EXPECT_EQ(cformat("%lld %zu %hd", -5LL, std::size_t{9}, static_cast<short>(-2)), "-5 9 -2");
    EXPECT_EQ(cformat("%.3f %5.1f %%", 1.23456, 2.0), "1.235   2.0 %");
    // The number fills its nine columns exactly, so the unit follows at once and takes two blanks
    // to reach six.
    EXPECT_EQ(cformat("%9.2e%-6s|", 1.5e-7, "(Pa)"), "1.50e-007(Pa)  |");
    // Widening the finished string as a whole would turn the argument into 1e-005, so the change
    // must be made per conversion.
    EXPECT_EQ(cformat("%s text e-05 stays", "1e-05"), "1e-05 text e-05 stays")
        << "only numbers formatted as %e are widened";
    EXPECT_EQ(cformat("%.0e", 5e5), "5e+005");
}

TEST(CFormat, NonFiniteValues) {
    EXPECT_EQ(cformat("%10.2e", std::numeric_limits<double>::infinity()), "       inf");
    EXPECT_EQ(cformat("%e", -std::numeric_limits<double>::infinity()), "-inf");
    // The 0 flag does not apply to infinity: the seven spare columns are blanks, not zeros.
    EXPECT_EQ(cformat("%010.2e", std::numeric_limits<double>::infinity()), "       inf");
}

TEST(CFormat, LongOutput) {
    std::string big(1000, 'x');
    // The result has 1002 characters, so a smaller fixed buffer would show up as a cut string.
    EXPECT_EQ(cformat("[%s]", big.c_str()), "[" + big + "]");
}

TEST(WidenExponents, RewritesEveryExponent) {
    // An exponent counts only after a number, so a bare e-05 stays, while 5.e+03 with nothing
    // after its point is widened.
    struct Case { const char* in; const char* want; } cases[] = {
        {"1.23e-05", "1.23e-005"}, {"1E+12 and 2.0e-07", "1E+012 and 2.0e-007"},
        {"1.0e-100", "1.0e-100"}, {"no exponent", "no exponent"}, {"e-05", "e-05"},
        {"5.e+03", "5.e+003"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(widenExponents(c.in), c.want) << c.in;
}


#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
// The I64 and I32 prefixes are not standard printf, hence the format warnings switched off around
// this test.
TEST(CFormat, WindowsSizedIntegers) {
    const long long big = 1234567890123LL;
    EXPECT_EQ(cformat("%I64d records, %d files", big, 7), "1234567890123 records, 7 files");
    EXPECT_EQ(cformat("%I64u|%I64x|%8I64d", 18446744073709551615ULL, 255LL, -5LL),
              "18446744073709551615|ff|      -5");
    EXPECT_EQ(cformat("%I32d %Iu", 12, std::size_t(34)), "12 34");
}
#pragma GCC diagnostic pop

TEST(NumericLocale, FormattingAndParsingIgnoreACommaLocale) {
    testenv::CommaLocale german(TEST_LOCALE_DIR);
    ASSERT_TRUE(german.active) << "could not build the de_DE locale with localedef";
    char probe[16];
    // Plain snprintf must print the comma first; without that proof the checks below would pass in
    // any locale.
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50") << "the comma locale is in force";
    EXPECT_EQ(cformat("%.2f", 1.5), "1.50");
    EXPECT_EQ(cformat("%.2e", 1.5e-7), "1.50e-007");
    EXPECT_EQ(cformat2("%g", 0.25), "0.25");
    EXPECT_EQ(cformat("%'d", 1234567), "1234567") << "no grouping from the locale either";
    char* end = nullptr;
    const char* text = "1.5e-3 Pa";
    // A strtod that follows the comma locale would stop at the point and return 1; this one reads
    // on to the blank before the unit.
    EXPECT_DOUBLE_EQ(strtodC(text, &end), 1.5e-3);
    EXPECT_STREQ(end, " Pa");
    // A program that starts with the user's locale switches its numbers back.
    useClassicNumericLocale();
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    EXPECT_STREQ(probe, "1.50");
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
}
