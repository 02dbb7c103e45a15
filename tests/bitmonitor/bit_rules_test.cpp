// The text rules of the bit monitor and its pad.
#include <gtest/gtest.h>

#include "bitmonitor/bit_rules.h"

using namespace bitmonitor;

// Checks the text rules behind the bit monitor and its key pad as plain functions, without any
// window. Most tests run a table of inputs against expected results. Refused input shows up as an
// empty optional, an empty text or false, depending on the function. The field parsers share one
// more rule: they take a 1-based position by reference and move it past the comma, so repeated
// calls walk through a list.
TEST(BitRules, FieldParsers) {
    std::size_t pos = 5;
    EXPECT_EQ(ParseHexField("Bit01_F", pos = 7), 15u);
    EXPECT_EQ(ParseHexField("Bit01_a", pos = 7), 10u);
    // Characters that are not hex digits are skipped, so 1z2 reads as 12 hex. The comma is
    // character 4, which leaves pos at 5 for the next call.
    EXPECT_EQ(ParseHexField("1z2,ff", pos = 1), 0x12u);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(ParseHexField("1z2,ff", pos), 0xFFu);
    EXPECT_EQ(ParseHexField("", pos = 1), 0u);

    struct Row {
        const char* text;
        // Text without a usable character gives 0, while text that keeps some but forms no number
        // gives nullopt. So abc is 0, x1y2 is 12, and 1e400 is refused as too large for a double.
        std::optional<double> value;
    } rows[] = {{"1E3", 1000.0},   {"12.5", 12.5},       {"-7", -7.0},        {"", 0.0},
                {"abc", 0.0},      {"1.5E-", std::nullopt}, {"-", std::nullopt}, {"1-2", std::nullopt},
                {"E5", std::nullopt}, {"x1y2", 12.0},    {"1e400", std::nullopt}, {".", std::nullopt}};
    for (const auto& r : rows) {
        std::size_t p = 1;
        EXPECT_EQ(ParseFloatField(r.text, p), r.value) << r.text;
    }
    std::size_t p = 1;
    EXPECT_EQ(ParseFloatField("1.5,2", p), 1.5);
    EXPECT_EQ(ParseFloatField("1.5,2", p), 2.0);
    EXPECT_TRUE(IsDecimalText(""));
    EXPECT_FALSE(IsDecimalText("1a"));
}

TEST(BitRules, AddressChecks) {
    // Enter in an address edit, with the edit's tag letter.
    struct Row {
        const char* text;
        char tag;
        const char* after;
    } rows[] = {{"D100", 'D', "D100"}, {"R100", 'D', "R100"}, {"D", 'D', "D"},      {"D1a", 'D', ""},
                {"E100", 'E', ""},     {"100", 'E', "E100"},  {"100", 'D', "D100"}, {"", 'D', ""},
                {"d100", 'D', ""},     {"X1", 'D', ""},       {"-5", 'D', ""}};
    for (const auto& r : rows)
        EXPECT_EQ(CheckAddressText(r.text, r.tag), r.after) << r.text;

    // One to six digits must follow the letter. A lone D passes the edit check above but names no
    // row here.
    for (const char* good : {"D0", "R999999", "E12"})
        EXPECT_TRUE(ParseRowAddress(good)) << good;
    for (const char* bad : {"D", "D1234567", "X1", "d1", "D-1", "D1 ", ""})
        EXPECT_FALSE(ParseRowAddress(bad)) << bad;
}

TEST(BitRules, SetValues) {
    struct Row {
        const char* text;
        // The range joins signed and unsigned 16-bit words: -32768 to 65535.
        std::optional<int> value;
    } rows[] = {{"0", 0},          {"-1", -1},          {"65535", 65535},          {"-32768", -32768},
                {"70000", std::nullopt}, {"-32769", std::nullopt}, {"-", std::nullopt}, {"1.5", std::nullopt},
                {"", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto& r : rows)
        EXPECT_EQ(SetValue(r.text), r.value) << r.text;
    EXPECT_TRUE(IsValueText("-12"));
    EXPECT_FALSE(IsValueText("-"));
    EXPECT_FALSE(IsValueText("1-"));
}

TEST(BitRules, PadKeys) {
    // A refused key leaves the text as it was, as nullopt skips the assignment.
    auto press = [](std::string t, std::initializer_list<const char*> keys) {
        for (const char* k : keys)
            if (auto n = ApplyPadKey(t, k))
                t = *n;
        return t;
    };
    EXPECT_FALSE(ApplyPadKey("", "E"));
    EXPECT_FALSE(ApplyPadKey("1.5E", "E"));
    EXPECT_EQ(ApplyPadKey("1.5", "E"), "1.5E");
    EXPECT_EQ(ApplyPadKey("1.5E", "-"), "1.5E-");
    EXPECT_EQ(ApplyPadKey("", "-"), "-");
    EXPECT_FALSE(ApplyPadKey("1", "-"));
    EXPECT_FALSE(ApplyPadKey("", "."));
    EXPECT_FALSE(ApplyPadKey("1.2", "."));
    EXPECT_FALSE(ApplyPadKey("-", "."));
    EXPECT_EQ(press("", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}), "1234567890");
    // Ten characters are the limit, yet BS and C still work on a full text.
    EXPECT_FALSE(ApplyPadKey("1234567890", "1"));
    EXPECT_EQ(ApplyPadKey("1234567890", "BS"), "123456789");
    EXPECT_EQ(ApplyPadKey("1234567890", "C"), "");
    EXPECT_FALSE(ApplyPadKey("", "BS"));
    EXPECT_FALSE(ApplyPadKey("", "C"));
}

TEST(BitRules, PadFormats) {
    struct Row {
        double v;
        // A format of zeros rounds halves away from zero and drops the sign of a zero result, so
        // -0.4 gives 0. Unusable printf formats fall back to the plain number: %11.10f is obeyed,
        // %12f is not.
        const char* format;
        const char* text;
    } rows[] = {{1000, "0", "1000"},  {12.5, "0", "13"},     {-12.5, "0", "-13"}, {12.4999, "0", "12"},
                {0.5, "0", "1"},      {-0.4, "0", "0"},      {2.125, "0.00", "2.13"}, {1.5, "%.2f", "1.50"},
                {3, "%d", "3"},       {3, "%s%s", "3"},
                // Width and precision stay within what a word can show.
                {0.5, "%11.10f", "0.5000000000"}, {0.5, "%-+11.3e", "+5.000e-01 "}, {0.5, "%% %.1f", "% 0.5"},
                {0.5, "%.11f", "0.5"},   {0.5, "%12f", "0.5"},  {0.5, "%100f", "0.5"},
                {0.5, "%.511111111E11...", "0.5"},  {0.5, "%5.3.2f", "0.5"}, {0.5, "%.f%", "0.5"}};
    for (const auto& r : rows)
        EXPECT_EQ(FormatPadValue(r.v, r.format), r.text) << r.v << " " << r.format;
}
