/*
 * Feeds built replies through the acquisition path and checks the numbers that end up in the
 * records. A test fills a recipe, sets the fakes and document fields that steer the conversion,
 * sends one or more replies and reads the record back. Scan and Trend store the mass values first,
 * then the total pressure or analog inputs that are switched on, so the expected lists depend on
 * that order. Settings must be in place before the reply is fed, because the values are computed
 * while it is processed. The last test calls the number helpers directly.
 */
#include "tests/acquisition/acq_fakes.h"

using namespace acqtest;

namespace {
// Records hold floats, so values are compared with a relative tolerance. The added 1e-30 keeps the
// band open when the expected value is 0. The macro evaluates b twice.
constexpr float kRel = 1e-5f;
#define EXPECT_REL(a, b) EXPECT_NEAR((a), (b), std::fabs(double(b)) * kRel + 1e-30)
}  // namespace

TEST_F(AcqTest, ScanConversionCases) {
    // The setup function runs after the recipe is filled, so it can override it. Factor is the
    // expected ReferenceRatio, which is 0 where no reference scaling takes place.
    struct Case {
        const char* name;
        int yUnit, reference, unit;
        std::vector<double> raw;
        Extras x;
        std::function<void(AcqTest&)> setup;
        std::vector<float> expected;
        float factor;
    } cases[] = {
        {"ion current as is", 0, 0, 0, {1.23e-9, 4.56e-10}, {}, nullptr, {1.23e-9f, 4.56e-10f}, 0},
        {"pressure by coefficient in Torr", 1, 0, 1, {1e-9, 2e-9}, {}, [](AcqTest& t) { t.doc->AmpToPaSem = 100.0f; },
         {float(1e-9 * 0.0075) * 100.0f, float(2e-9 * 0.0075) * 100.0f}, 0},
        {"reference above 4 counts as 0", 1, 7, 2, {1e-9}, {}, [](AcqTest& t) { t.doc->AmpToPaSem = 10.0f; },
         {float(1e-9 * 0.01) * 10.0f}, 0},
        {"total pressure reference, raw zero", 1, 1, 0, {0, 0}, {}, [](AcqTest& t) { t.doc->AppliedRecipe.totalPressureOn = 1; },
         {0, 0, 1e-4f}, 0},
        {"total pressure reference", 1, 1, 0, {1e-9, 3e-9}, {}, [](AcqTest& t) { t.doc->AppliedRecipe.totalPressureOn = 1; },
         {2.5e-5f, 7.5e-5f, 1e-4f}, 1e-4f / 4e-9f},
        {"concentration", 2, 0, 0, {2e-9, 1e-9}, {}, nullptr, {1e6f, 5e5f}, 0},
        {"concentration all zero", 2, 0, 0, {0, 0}, {}, nullptr, {0, 0}, 0},
        {"plant reference outside Remote", 1, 3, 0, {1e-9}, {}, [](AcqTest& t) { t.plant.plantTotal = 1.0f; }, {0}, 0},
        {"plant reference under Remote", 1, 4, 0, {1e-9}, {}, [](AcqTest& t) { t.plant.plantTotal = 2e-3f; t.doc->RemoteModeFlag = 1; },
         {2e-3f}, 2e-3f / 1e-9f},
    };
    // With a total pressure reference the masses are scaled until their sum equals it: 1e-9 + 3e-9
    // = 4e-9 against 1e-4 gives 25000, hence 2.5e-5 and 7.5e-5, and a sum of 0 leaves zeros
    // instead of dividing. Concentration sets the larger value to 1e6, so 2e-9 and 1e-9 read 1e6
    // and 5e5, not shares of their sum.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The range starts at mass 10 and holds one mass per raw value: two values give 10 to 11.
        scanRecipe(10, 9 + int(c.raw.size()), c.yUnit);
        doc->AppliedRecipe.pressureReference = std::uint8_t(c.reference);
        doc->PressureUnit = c.unit;
        if (c.setup) c.setup(*this);
        feed(ScanReply(c.raw, c.x), 1000, 0);
        ASSERT_EQ(doc->RecordCount, 1);
        const CMVXData* r = doc->Record(0);
        // An assertion, because the loop below indexes the record by the length of the expected
        // list.
        ASSERT_EQ(r->ValueCount(), int(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_REL(r->Value(int(i)), c.expected[i]);
        EXPECT_REL(r->ReferenceRatio, c.factor);
        EXPECT_EQ(r->TimeStamp, 1000);
    }
}

TEST_F(AcqTest, TotalPressureAndAnalogInputs) {
    struct Case {
        const char* name;
        const char* type;
        int emission, commandMode, unit;
        double coef;
        float expected;
    } cases[] = {
        {"WDZ index 0 times 10", "WDZ100", 0, 1, 0, 1.0, 1e-4f},
        {"WDZ index 2 half, Torr, coefficient", "WDZ100", 2, 1, 1, 2.0, float(float(1.23e-5 * 2.0) * 0.0075) * 0.5f},
        {"TVL command mode 2 index 1 quarter", "TVL200", 1, 2, 0, 1.0, 0.25e-5f},
        {"TVL command mode 1 unchanged", "TVL200", 1, 1, 0, 1.0, 1e-5f},
        {"PNQ unchanged", "PNQ300", 0, 2, 0, 1.0, 1e-5f},
    };
    // The factor depends on the sensor type, the emission index and, for TVL, the command mode. In
    // the second WDZ case 1.23e-5 times 2 is 2.46e-5, times 0.0075 for Torr 1.845e-7, and half of
    // that 9.225e-8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scanRecipe(1, 1);
        doc->AppliedRecipe.totalPressureOn = 1;
        setType(c.type);
        doc->EmissionCurrentSelect = c.emission;
        doc->SensorTypeCopy.commandMode = std::int16_t(c.commandMode);
        doc->PressureUnit = c.unit;
        host.tpCoef = c.coef;
        Extras x;
        // The input is chosen by the case name: one containing "coefficient" gets 1.23e-5, the
        // others 1e-5. Renaming a case can therefore change what it sends.
        x.total = std::string(c.name).find("coefficient") != std::string::npos ? 1.23e-5 : 1e-5;
        feed(ScanReply({1e-9}, x), 1000, 0);
        // The range holds a single mass, so index 0 is its value and the total pressure follows at
        // 1.
        EXPECT_REL(doc->Record(0)->Value(1), c.expected);
    }
    // Analog inputs: temperature with an integer span, linear, gauge pressures.
    struct ACase {
        const char* name;
        int dataType, gauge, maxT, minT;
        float gain, offset;
        double volts;
        float expected;
    } acases[] = {
        {"temperature 105..0 at 5 V", 1, 0, 105, 0, 0, 0, 5.0, 50.0f},
        {"linear", 2, 0, 0, 0, 2.0f, 1.0f, 1.5, 4.0f},
        {"gauge kind 2", 0, 2, 0, 0, 0, 0, 1.0, 1e-3f},
        {"gauge kind 3", 0, 3, 0, 0, 0, 0, 5.88, float(std::pow(10.0, 5.88 - 7.875))},
    };
    // The integer span shows in the first case: 105 / 10 is cut to 10, and 10 times 5 V gives 50,
    // where floating point would give 52.5. The linear case is 2.0 times 1.5 plus 1.0. The gauge
    // kind counts for data type 0.
    for (const auto& c : acases) {
        SCOPED_TRACE(c.name);
        SetUp();
        scanRecipe(1, 1);
        doc->AppliedRecipe.analog1On = 1;
        doc->AnalogInput[0] = {c.dataType, 0, c.maxT, c.minT, c.gain, c.offset};
        doc->GaugeKind = c.gauge;
        Extras x;
        x.a1 = c.volts;
        feed(ScanReply({1e-9}, x), 1000, 0);
        EXPECT_REL(doc->Record(0)->Value(1), c.expected);
    }
}

TEST_F(AcqTest, ScanBaselineUsesMasses9And11) {
    struct Case {
        int first, yUnit;
        bool on;
        float floor;
    } cases[] = {{1, 0, true, 1e-14f}, {5, 1, true, 1e-12f}, {1, 2, false, 0}, {10, 0, false, 0}};
    // The baseline B is the mean of masses 9 and 11, here (2e-10 + 4e-10) / 2 = 3e-10. A range
    // from 10 lacks mass 9 and gets no correction, and neither does concentration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SetUp();
        const int last = 12;
        scanRecipe(c.first, last, c.yUnit);
        // A coefficient of 1 keeps the pressure case on the same figures as the ion current.
        doc->AmpToPaSem = 1.0f;
        host.baseline = true;
        std::vector<double> raw;
        for (int m = c.first; m <= last; ++m) raw.push_back(m == 9 ? 2e-10 : m == 11 ? 4e-10 : m == 12 ? 1e-9 : 1e-10);
        feed(ScanReply(raw), 1000, 0);
        const CMVXData* r = doc->Record(0);
        const int i12 = 12 - c.first;
        if (!c.on) {
            EXPECT_GT(r->Value(i12), 0.0f);
            continue;
        }
        EXPECT_REL(r->Value(i12), 1e-9f - 3e-10f);
        // A value below B is replaced by a small positive floor rather than going negative, and
        // the floor differs between ion current and pressure.
        EXPECT_EQ(r->Value(0), c.floor);  // 1e-10 below B = 3e-10
    }
}

TEST_F(AcqTest, CalculatedValues) {
    scanRecipe(1, 30);
    doc->AppliedRecipe.calcActive = 1;
    doc->AppliedRecipe.totalPressureOn = 1;
    // Fills definition k; operands beyond the list keep what the recipe had, which the
    // missing-operand case relies on.
    auto define = [&](int k, const char* formula, std::vector<int> ops) {
        auto& c = doc->AppliedRecipe.calcDefinitions[k];
        c.defined = 1;
        std::snprintf(c.formula, sizeof c.formula, "%s", formula);
        for (std::size_t i = 0; i < ops.size(); ++i) c.operand[i] = ops[i];
    };
    define(0, "SUM(18,18)", {});
    define(1, "sum(2,4)", {});
    // Operand -1 selects the total pressure, so this one is 5e-14 / 1e-5 = 5e-9.
    define(2, "A/B", {28, -1});
    define(3, "A/B", {18, 28});
    define(4, "SUM(4,2)", {});     // b below a: unchanged, silently
    define(5, "A*2", {40});        // operand outside the range: unchanged
    define(6, "A+", {18});         // missing operand
    // The range starts at mass 1, so mass m sits at index m - 1. SUM takes in both ends: masses 2
    // to 4 give 1e-9 + 2e-9 + 3e-9.
    std::vector<double> raw(30, 1e-10);
    raw[17] = 1.24e-13;   // mass 18
    raw[27] = 5.0e-14;    // mass 28
    raw[1] = 1e-9;
    raw[2] = 2e-9;
    raw[3] = 3e-9;
    Extras x;
    x.total = 1e-5;
    feed(ScanReply(raw, x), 1000, 0);
    const CMVXData* r = doc->Record(0);
    EXPECT_REL(r->CalcValue(0), 1.24e-13f);
    EXPECT_REL(r->CalcValue(1), 6e-9f);
    EXPECT_REL(r->CalcValue(2), 5e-14f / 1e-5f);
    EXPECT_REL(r->CalcValue(3), 2.48f);
    EXPECT_EQ(r->CalcValue(4), 0.0f);
    EXPECT_EQ(r->CalcValue(5), 0.0f);
    EXPECT_EQ(r->CalcValue(6), 0.0f);
    EXPECT_FALSE(rec.hasPrefix("box:Abnormal Formula"));
}

// The window's reporting is what the program shows: the box goes there.
const std::string kSumFormatBox = "box:Abnormal Formula (SUM format 0)|";

TEST_F(AcqTest, SumFormatIsReportedOnceAndTheSensorGoesOn) {
    scanRecipe(1, 5);
    doc->AppliedRecipe.calcActive = 1;
    auto& c = doc->AppliedRecipe.calcDefinitions[0];
    c.defined = 1;
    std::snprintf(c.formula, sizeof c.formula, "SUM(1,0)");
    auto& d = doc->AppliedRecipe.calcDefinitions[1];
    d.defined = 1;
    // A valid formula beside the broken one: it must still be computed, giving five times 1e-9.
    std::snprintf(d.formula, sizeof d.formula, "SUM(1,5)");
    const std::string reply = ScanReply({1e-9, 1e-9, 1e-9, 1e-9, 1e-9});
    feed(reply, 1000, 0);
    feed(reply, 1001, 1000);
    EXPECT_EQ(rec.count(kSumFormatBox), 1);
    EXPECT_EQ(doc->RecordCount, 2);
    // A new measurement reports it again.
    acq::PrepareMeasurementStart(*doc, false, 0);
    feed(reply, 1002, 2000);
    EXPECT_EQ(rec.count(kSumFormatBox), 2);
    // Each of the three replies frees the line, including the two that raised the box.
    EXPECT_EQ(host.busyCleared, 3);
    EXPECT_REL(doc->Record(2)->CalcValue(1), 5e-9f);
    // No calculated-value switch: nothing is computed.
    const recipes::CalcDefinition keep = d;
    // The definition was copied out first, because d refers into the document that is set up anew
    // here.
    SetUp();
    scanRecipe(1, 5);
    doc->AppliedRecipe.calcDefinitions[1] = keep;
    feed(reply, 1000, 0);
    EXPECT_FALSE(doc->Record(0)->HasCalcValues());
}

TEST_F(AcqTest, CalcNumberLists) {
    for (int k : {0, 2}) {
        doc->AppliedRecipe.calcDefinitions[k].defined = 1;
        doc->AppliedRecipe.calcDefinitions[k].upperAlarmMode = 1;
    }
    doc->AppliedRecipe.calcDefinitions[1].defined = 1;  // no alarm enabled
    struct Case {
        std::string text;
        int result, count;
    } cases[] = {
        {"1,3", 1, 2}, {"1,x", 0, 1}, {"", 0, 0}, {std::string(33, '1'), 0, 0},
        {"1,,3", 1, 2}, {"2", 0, 0}, {"101", 0, 0}, {"0", 0, 0}, {"1,3,99999999999999", 0, 2},
    };
    // The numbers count from 1, so indexes 0 and 2 are entries 1 and 3. Entry 2 is refused because
    // it has no alarm enabled. Parsing ends at the first bad entry with result 0, and the count
    // keeps those accepted before it: "1,x" gives 1. An empty entry between commas is skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The count starts at -1, so an expected 0 proves that the parser wrote it.
        int numbers[32], count = -1;
        EXPECT_EQ(acq::ParseCalcNumberList(*doc, c.text.c_str(), numbers, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
}

TEST_F(AcqTest, TrendValueCases) {
    struct Case {
        const char* name;
        std::vector<int> masses;
        int yUnit, reference;
        std::vector<double> positions;  // in sent order: enabled channels by ascending mass
        std::function<void(AcqTest&)> setup;
        std::vector<float> expected;
    } cases[] = {
        {"channels 1 and 3 of three", {28, 0, 18}, 0, 0, {1e-9, 2e-9}, [](AcqTest& t) { t.doc->AppliedRecipe.channelOn[1] = 0; },
         {2e-9f, 1e-9f}},
        {"reference 1, all zero", {18, 28}, 1, 1, {0, 0}, [](AcqTest& t) { t.doc->AppliedRecipe.totalPressureOn = 1; },
         {0, 0, 1e-4f}},
        {"concentration", {18, 28}, 1 + 1, 0, {2e-9, 1e-9}, nullptr, {1e6f, 5e5f}},
        {"reference 2 from a temperature", {18}, 1, 2, {1e-9}, [](AcqTest& t) {
             t.doc->AppliedRecipe.analog1On = 1;
             t.doc->AnalogInput[0] = {1, 0, 105, 0, 0, 0};
         },
         {50.0f, 50.0f}},
        {"reference above 4 counts as 0", {18}, 1, 9, {1e-9}, [](AcqTest& t) { t.doc->AmpToPaSem = 2.0f; }, {2e-9f}},
        {"rounding to three digits", {18}, 0, 0, {1.234e-9}, nullptr, {1.23e-9f}},
        {"first of two equal masses wins", {18, 18}, 0, 0, {1e-9, 2e-9}, nullptr, {1e-9f, 1e-9f}},
    };
    // Sent order and record order differ. For channels 28 and 18 the reply carries 18 first, so
    // 1e-9 belongs to 18 and 2e-9 to 28, and the record puts them back in channel order as 2e-9,
    // 1e-9. Two channels with one mass both take the first position's value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        trendRecipe(c.masses, c.yUnit);
        doc->AppliedRecipe.trendPressureReference = std::uint8_t(c.reference);
        if (c.setup) c.setup(*this);
        Extras x;
        // Sent in each case, but it counts only where analog input 1 is on: 5 V there becomes the
        // temperature 50, to which the single mass is then scaled.
        x.a1 = 5.0;
        feed(TrendReply(c.positions, x), 1000, 0);
        ASSERT_EQ(doc->RecordCount, 1);
        const CMVXData* r = doc->Record(0);
        ASSERT_EQ(r->ValueCount(), int(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_REL(r->Value(int(i)), c.expected[i]);
    }
}

TEST_F(AcqTest, TrendArCorrection) {
    trendRecipe({18, 36, 40}, 1);
    doc->AppliedRecipe.trendPressureReference = 1;
    doc->AppliedRecipe.totalPressureOn = 1;
    doc->ArDisplayActive = 1;
    // Mass 40 is derived from 36 with this coefficient: 1e-9 times 296 is 2.96e-7. Were it part of
    // the sum, the ratio would fall from 1 to about 0.01.
    host.arCoef = 296;
    // Sent positions: 18, 36 (40 is not sent).
    Extras x;
    x.total = 3e-9;
    feed(TrendReply({2e-9, 1e-9}, x), 1000, 0);
    const CMVXData* r = doc->Record(0);
    const float f = 3e-9f / 3e-9f;  // S holds 18 and 36 only
    EXPECT_REL(r->ReferenceRatio, f);
    EXPECT_REL(r->Value(2), acq::RoundThreeDigits(2.96e-7f * f));
}

TEST_F(AcqTest, TrendBackgroundFloors) {
    struct Case {
        const char* type;
        int unit;
        float floor;
    } cases[] = {{"TVL200", 0, 1e-10f}, {"TVL200", 1, 7.5e-13f}, {"TVL200", 2, 1e-12f}, {"PNQ300", 0, 1e-14f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + std::to_string(c.unit));
        SetUp();
        trendRecipe({2, 4, 5});
        setType(c.type);
        doc->PressureUnit = c.unit;
        doc->Extension<sensorconnect::ConnectDocState>().BackgroundFlag = 1;
        // Mass 5 is the background and reads 1e-10, which is taken off each channel: 4e-10 becomes
        // 3e-10. The background channel itself comes to 0 and gets the floor, which depends on
        // sensor type and pressure unit: 1e-10 times 0.0075 is 7.5e-13.
        host.bgMass = 5;
        feed(TrendReply({4e-10, 6e-10, 1e-10}), 1000, 0);
        const CMVXData* r = doc->Record(0);
        EXPECT_REL(r->Value(0), 3e-10f);
        EXPECT_REL(r->Value(1), 5e-10f);
        EXPECT_EQ(r->Value(2), acq::RoundThreeDigits(c.floor));
    }
}

TEST_F(AcqTest, TrendRatios) {
    trendRecipe({18, 28});
    auto& r = doc->AppliedRecipe;
    r.ratio1On = 1;
    r.ratio1Numerator = 28;
    r.ratio1Denominator = 18;
    r.ratio2On = 1;
    r.ratio2Numerator = 18;
    // A denominator of 1000 is not a mass here but selects the total pressure, so ratio 2 is 2e-9
    // / 1e-5.
    r.ratio2Denominator = 1000;
    r.totalPressureOn = 1;
    Extras x;
    x.total = 1e-5;
    feed(TrendReply({2e-9, 4e-9}, x), 1000, 0);
    const CMVXData* a = doc->Record(0);
    // Two masses, the total pressure and two ratios, in that order, which puts the ratios at 3 and
    // 4.
    ASSERT_EQ(a->ValueCount(), 5);
    EXPECT_REL(a->Value(3), 2.0f);
    EXPECT_REL(a->Value(4), 2e-9f / 1e-5f);
    // A zero denominator: slot 0, the current ratio kept.
    feed(TrendReply({0, 4e-9}, x), 1001, 1000);
    EXPECT_EQ(doc->Record(1)->Value(3), 0.0f);
    EXPECT_REL(acq::State(*doc).ratio[0], 2.0f);
}

TEST_F(AcqTest, RoundingHelpers) {
    EXPECT_EQ(acq::RoundThreeDigits(1.234e-9f), 1.23e-9f);
    // Rounding can carry into the next power of ten: 9.996 becomes 10.0 and is stored as 1.00e-8.
    EXPECT_EQ(acq::RoundThreeDigits(9.996e-9f), 1.00e-8f);
    // The fields hold a three-digit mantissa and then the negative exponent: "123" and "09" give
    // 1.23e-9. The total has one exponent digit, and the voltage has two decimals and no exponent.
    EXPECT_DOUBLE_EQ(acq::ParseCurrent5("12309"), 1.23e-9);
    EXPECT_DOUBLE_EQ(acq::ParseTotal4("1234"), 1.23e-4);
    EXPECT_DOUBLE_EQ(acq::ParseVolts3("500"), 5.0);
    EXPECT_DOUBLE_EQ(acq::ParseCurrent5("ab?de"), 0.0);  // no number: 0
}
