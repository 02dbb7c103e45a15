#include <gtest/gtest.h>

#include <cstring>

#include "recipes/logic/gas_definitions.h"
#include "recipes/logic/gas_names.h"

using namespace recipes;

namespace {

// Page 0 with gas 1 named "N2" and one component 28 at 100 %.
GasPageTexts onePage() {
    PeakAlarmEntry empty;
    GasPageTexts p = fillGasPage(empty, 0);
    p.name[0] = "N2";
    p.mass[0][0] = "28";
    p.percent[0][0] = "100";
    return p;
}

struct CellCase {
    const char* mass;
    const char* percent;
    const char* expected;   // nullptr: accepted
};

TEST(GasPage, ComponentChecks) {
    const CellCase cases[] = {
        {"0", "50", kMsgGasMass},
        {"300", "50", nullptr},
        {"301", "50", kMsgGasMass},
        {"x", "50", kMsgGasMass},
        {"14", "", kMsgGasPercent},
        {"14", "0", kMsgGasPercent},
        {"14", "0.04", kMsgGasPercent},   // the file would hold "0.0"
        {"14", "0.1", nullptr},
        {"14", "0.5", nullptr},
        {"14", "100", nullptr},
        {"14", "100.1", kMsgGasPercent},
        {"", "77", nullptr},              // no m/z: the percent is not looked at
    };
    for (const auto& c : cases) {
        PeakAlarmEntry t;
        GasPageTexts p = onePage();
        p.mass[0][1] = c.mass;
        p.percent[0][1] = c.percent;
        const auto got = checkGasPage(p, 0, t);
        if (c.expected == nullptr) EXPECT_FALSE(got.has_value()) << c.mass << "/" << c.percent;
        else EXPECT_EQ(got.value_or(""), c.expected) << c.mass << "/" << c.percent;
    }
}

TEST(GasPage, NamesMainPeakAndClearing) {
    PeakAlarmEntry t;
    GasPageTexts p = onePage();
    p.name[1] = std::string(16, 'A');
    p.mass[1][0] = "40";
    p.percent[1][0] = "100";
    p.mass[1][1] = "20";
    p.percent[1][1] = "100";   // two main peaks are fine
    EXPECT_FALSE(checkGasPage(p, 0, t).has_value());
    EXPECT_EQ(gasName(t, 1), std::string(16, 'A'));

    p.name[2] = std::string(17, 'B');
    EXPECT_EQ(checkGasPage(p, 0, t).value_or(""), kMsgGasNameLength);
    p.name[2] = "Ar";
    EXPECT_EQ(checkGasPage(p, 0, t).value_or(""), kMsgGasMainPeak) << "a named gas without components";
    p.mass[2][0] = "40";
    p.percent[2][0] = "90";
    EXPECT_EQ(checkGasPage(p, 0, t).value_or(""), kMsgGasMainPeak);
    p.percent[2][0] = "100";
    EXPECT_FALSE(checkGasPage(p, 0, t).has_value());

    // A cleared name empties the row whatever its cells still show.
    p.name[2].clear();
    ASSERT_FALSE(checkGasPage(p, 0, t).has_value());
    EXPECT_EQ(t.MassNo[2][0], 0);
    EXPECT_EQ(t.Percent[2][0], 0);
    EXPECT_EQ(fillGasPage(t, 0).mass[2][0], "");
}

TEST(GasPage, FillShowsStoredValues) {
    PeakAlarmEntry t;
    std::memcpy(t.Name[9], "CO2", 3);
    t.MassNo[9][0] = 44;
    t.Percent[9][0] = 100;
    t.MassNo[9][1] = 0;
    t.Percent[9][1] = 5;
    const GasPageTexts p = fillGasPage(t, 1);
    EXPECT_EQ(p.number[0], "9");
    EXPECT_EQ(p.number[7], "16");
    EXPECT_EQ(p.name[1], "CO2");
    EXPECT_EQ(p.mass[1][0], "44");
    EXPECT_EQ(p.percent[1][0], "100.0");
    EXPECT_EQ(p.mass[1][1], "");
    EXPECT_EQ(p.percent[1][1], "5.0");
}

TEST(GasPage, LegacyNamesShowConvertedAndKeepTheirBytes) {
    // Eight double-byte characters fill the 16 bytes; shown as UTF-8 they
    // are 24 bytes, which a typed name could not be.
    PeakAlarmEntry t;
    const std::string legacy = "\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58";
    std::memcpy(t.Name[0], legacy.data(), 16);
    t.MassNo[0][0] = 28;
    t.Percent[0][0] = 100;
    GasPageTexts p = fillGasPage(t, 0);
    EXPECT_EQ(p.name[0].size(), 24u);
    EXPECT_FALSE(checkGasPage(p, 0, t).has_value());
    EXPECT_EQ(gasName(t, 0), legacy);
    p.name[0] += "x";  // typed: counted as it would be stored
    EXPECT_EQ(checkGasPage(p, 0, t).value_or(""), kMsgGasNameLength);
}

TEST(GasPage, ActiveBoxRules) {
    PeakAlarmEntry t;
    std::memcpy(t.Name[0], "N2", 2);
    EXPECT_TRUE(activeBoxFor(t, 0, 1, false).enabled);
    EXPECT_TRUE(activeBoxFor(t, 0, 1, false).checked);
    EXPECT_FALSE(activeBoxFor(t, 1, 1, false).enabled) << "no name, no activity";
    EXPECT_FALSE(activeBoxFor(t, 1, 1, false).checked);
    const ActiveBox view = activeBoxFor(t, 0, 1, true);
    EXPECT_FALSE(view.enabled);
    EXPECT_TRUE(view.checked) << "view-only shows the stored flag";
}

TEST(GasNames, InitializationAndCells) {
    GasNameTable t;
    initializeGasNames(t);
    EXPECT_EQ(std::memcmp(t[44], "44    \0\0\0\0", 10), 0);
    EXPECT_EQ(std::memcmp(t[400], "400   \0\0\0\0", 10), 0);
    setGasNameFromCell(t, 40, "Ar");
    EXPECT_EQ(std::memcmp(t[40], "Ar    \0", 7), 0);
    setGasNameFromCell(t, 41, "ABCDEFG");
    EXPECT_EQ(gasNameText(t, 41), "ABCDEFG");
    setGasNameFromCell(t, 42, "ABCDEFGH");
    EXPECT_EQ(gasNameText(t, 42), "ABCDEFG");
    setGasNameFromCell(t, 43, "C\tO\xc3\xa9");
    EXPECT_EQ(gasNameText(t, 43), "CO    ") << "printable ASCII only";
}

}  // namespace
