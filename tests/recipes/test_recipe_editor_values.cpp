/*
 * Checks how a stored recipe record becomes editable values and how edited values are written
 * back, together with the input checks made on them. The store tests load values from a record,
 * change some of them, and store them over a record that already has content, so fields without an
 * edited value can be seen to survive. The sort tests work on values and record together, because
 * alarm rows have to follow their channels. The remaining tests call the range, degassing,
 * calibration, ratio and row flag functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "recipes/recipe_editor_values.h"

using namespace recipes;

namespace {

// A record whose every byte differs from its neighbours, then made valid
// field by field so that a load and a store must give it back unchanged.
std::unique_ptr<RecipeRecord> distinctRecord(int mode) {
    auto r = std::make_unique<RecipeRecord>();
    // Gives 3, 10, 17 and so on, wrapping at 256. The fill has to come first, because the
    // assignments below replace just the fields that need a valid value and the others keep the
    // pattern.
    for (std::size_t i = 0; i < sizeof(RecipeRecord); ++i) r->bytes()[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::memset(r->name, 0, sizeof r->name);
    // The length is given explicitly, 8 letters, the NUL and 2 bytes, because a string copy would
    // stop at the NUL.
    std::memcpy(r->name, "Distinct\0\x11\x22", 11);  // bytes after the NUL are kept
    r->defaultRecipe = 0;
    r->sensorType = 3;
    r->mode = static_cast<std::uint8_t>(mode);
    r->ionizationVoltage = 55;
    r->sweepSpeed = 4;
    r->yAxisUnit = 2;
    r->dataSave = 3;
    r->totalPressureOn = 1;
    // In Trend the first ratio is switched on further down, and a load shows an analog input as
    // off while its ratio is on. A 1 here would therefore not come back unchanged.
    r->analog1On = mode == ModeTrend ? 0 : 1;
    r->analog2On = 1;
    r->pressureReference = 3;
    r->scanFirstMass = 2;
    r->scanLastMass = 150;
    r->analogFirstMass = 5;
    r->analogLastMass = 88;
    for (int i = 0; i < 20; ++i) {
        r->channelMass[i] = static_cast<std::int16_t>(100 + i * 3);
        r->channelOn[i] = i % 3 == 0;
    }
    r->trendYAxisUnit = 1;
    r->trendPressureReference = 4;
    r->pressureWarningActive = 1;
    r->scanEndMode = 2;
    // 5999 minutes, which the editor values split into 99 hours and 59 minutes.
    r->scanEndMinutes = 99 * 60 + 59;
    r->scanAutoSampling = 1;
    r->scanSamplingTenths = 7;
    r->trendEndMode = 1;
    r->trendEndMinutes = 61;
    r->trendAutoSampling = 0;
    r->trendSamplingTenths = 12345;
    r->calibrationMass = 28;
    r->calibrationCurrent = 1.25e-9f;
    r->calibrationPressure = 3.5e-3f;
    r->degasMode = 2;
    r->degasMaxPower = 77;
    r->degasHours = 12;
    r->degasMinutes = 34;
    r->linearityCorrection = mode <= ModeTrend ? 1 : 0;
    r->ratio1On = mode == ModeTrend;
    r->ratio2On = 0;
    r->ratio1Numerator = 32;
    r->ratio1Denominator = 1000;
    r->ratio2Numerator = 28;
    r->ratio2Denominator = 40;
    r->calibrationMethod = 1;
    r->semGainMass = 44;
    r->semGain = 123456;
    r->gasAlarmActive = 1;
    r->calcActive = 0;
    r->sortChannels = 1;
    r->modelCode = HeadTVL;
    // The count is the lowest byte, 33. The upper three bytes are set so that a store that
    // overwrites the whole field is noticed.
    r->degasSendCount = 0x12345600 | 33;
    return r;
}

// The head must match the modelCode of distinctRecord. With HeadPNQ the store would change
// modelCode and clear the linearity correction, and the byte comparison would fail.
StoreRules tvlRules() { return {HeadTVL, true}; }

}  // namespace

TEST(RecipeEditorValues, UntouchedRecordOfEveryModeStoresByteIdentical) {
    // Steps through the mode codes by counting, so they must be consecutive from ModeScan to
    // ModeHeLeak.
    for (int mode = ModeScan; mode <= ModeHeLeak; ++mode) {
        auto original = distinctRecord(mode);
        auto stored = std::make_unique<RecipeRecord>(*original);
        const RecipeEditorValues v = loadEditorValues(*original, 20);
        storeAllFields(v, *stored, tvlRules());
        // Compares the raw bytes, so fields that the editor values do not carry and any padding
        // are covered too. The first difference ends the test, and later modes are then not tried.
        for (std::size_t i = 0; i < sizeof(RecipeRecord); ++i)
            ASSERT_EQ(original->bytes()[i], stored->bytes()[i]) << "mode " << mode << " byte " << i;
    }
}

TEST(RecipeEditorValues, StoredTenthsSurviveAndTypedHundredthsAreCut) {
    // Tenths are cut, not rounded, yet a stored value must survive the trip through seconds. As a
    // float, 0.7 is slightly below 0.7, so plainly cutting ten times that value would give 6
    // instead of 7.
    for (int tenths : {1, 3, 5, 6, 7, 9, 11, 29, 33, 1001, 9999, 10000, 123457, 2147483}) {
        EXPECT_EQ(secondsToTenths(tenthsToSeconds(tenths)), tenths);
        // A float gets too coarse for long times: near 214748.3 seconds neighbouring values are
        // 1/64 second apart.
        if (tenths < 100000)
            EXPECT_EQ(secondsToTenths(static_cast<float>(tenthsToSeconds(tenths))), tenths) << "via float " << tenths;
    }
    EXPECT_EQ(secondsToTenths(0.75), 7);
    EXPECT_EQ(secondsToTenths(0.79), 7);
    EXPECT_EQ(secondsToTenths(1000.09), 10000);
}

TEST(RecipeEditorValues, DataSaveRadiosStandInOrder0132) {
    // Codes 2 and 3 change places: the third radio button stores 3 and the fourth stores 2. Both
    // directions are checked, because a swap in just one of them would alter a recipe on a plain
    // load and store.
    const int codeOfIndex[] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dataSaveCodeFromIndex(i), codeOfIndex[i]);
        EXPECT_EQ(dataSaveIndexFromCode(codeOfIndex[i]), i);
    }
}

TEST(RecipeEditorValues, CodesOutOfRangeOpenAsTheFirstValidValue) {
    auto r = distinctRecord(ModeScan);
    // Spoils the coded fields of an otherwise valid record. scanEndMode is set to -1 to cover a
    // code below the range; the others lie above it.
    r->mode = 9;
    r->sensorType = 200;
    r->sweepSpeed = 6;
    r->dataSave = 4;
    r->yAxisUnit = 3;
    r->trendYAxisUnit = 255;
    r->pressureReference = 5;
    r->trendPressureReference = 77;
    r->degasMode = 4;
    r->scanEndMode = -1;
    r->trendEndMode = 3;
    r->linearityCorrection = 2;
    r->calibrationMethod = 5;
    const auto v = loadEditorValues(*r, 4);
    EXPECT_EQ(v.modeIndex, EditScan);
    EXPECT_EQ(v.sensorTypeIndex, 0);
    EXPECT_EQ(v.sweepSpeed, 0);
    EXPECT_EQ(v.dataSaveIndex, 0);
    EXPECT_EQ(v.unit, 0);
    EXPECT_EQ(v.trendUnit, 0);
    EXPECT_EQ(v.reference, 0);
    EXPECT_EQ(v.trendReference, 0);
    EXPECT_EQ(v.degasMode, 0);
    EXPECT_EQ(v.scanEndKind, 0);
    EXPECT_EQ(v.trendEndKind, 0);
    EXPECT_EQ(v.linearity, 0);
    EXPECT_EQ(v.calibrationMethod, 0);
}

TEST(RecipeEditorValues, NameIsReadWithinItsFieldAndStoredWithoutCuttingACharacter) {
    auto r = distinctRecord(ModeScan);
    // Reading must stop after the 40 bytes of the field, since a search for a terminator would run
    // on into the fields behind it.
    std::memset(r->name, 'A', sizeof r->name);  // no NUL anywhere
    auto v = loadEditorValues(*r, 20);
    EXPECT_EQ(v.name, std::string(40, 'A'));

    // 13 three-byte characters and two bytes more: 41 bytes, too long.
    std::string typed;
    for (int i = 0; i < 13; ++i) typed += "\xE3\x81\x82";
    v.name = typed;
    EXPECT_FALSE(nameTooLong(v));
    v.name = typed + "ab";
    EXPECT_TRUE(nameTooLong(v));
    v.name = typed + "\xE3\x81\x82";  // 42 bytes: stored as 39, a whole character
    // Cutting at 40 bytes would leave the first byte of the fourteenth character on its own. The
    // store goes back to the last whole character, 13 * 3 = 39 bytes, which also leaves room for
    // the NUL.
    storeAllFields(v, *r, tvlRules());
    EXPECT_EQ(std::strlen(r->name), 39u);
    EXPECT_EQ(std::string(r->name), typed);
}

TEST(RecipeEditorValues, UnchangedLegacyNameKeepsItsBytes) {
    auto r = distinctRecord(ModeScan);
    std::memset(r->name, 0, sizeof r->name);
    std::memcpy(r->name, "\x83\x65\x83\x58\x83\x67", 6);  // CP932 text
    const auto v = loadEditorValues(*r, 20);
    // The values hold both the converted text for display and the bytes as loaded. Storing the
    // converted text of an unedited name would replace the six original bytes.
    EXPECT_NE(v.name, v.loadedNameBytes);  // shown converted
    auto out = std::make_unique<RecipeRecord>(*r);
    storeAllFields(v, *out, tvlRules());
    EXPECT_EQ(std::memcmp(out->name, r->name, sizeof r->name), 0);
}

TEST(RecipeEditorValues, StoreAppliesTheRecordRules) {
    auto r = distinctRecord(ModeScan);
    auto v = loadEditorValues(*r, 20);
    // One edit of the loaded values and the condition the stored record must then meet. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case { const char* what; void (*edit)(RecipeEditorValues&); bool (*holds)(const RecipeRecord&); };
    // The starting record is in Scan mode, so the ratio case needs no change of mode, while the
    // analog and linearity cases set theirs. An end time of 1 hour 30 is stored as 90 minutes, and
    // 0.05 seconds, which would cut to 0 tenths, is raised to 1 with automatic sampling switched
    // on.
    const Case cases[] = {
        {"continuous keeps its end time", [](RecipeEditorValues& e) { e.scanEndKind = 0; e.scanEndHours = 1; e.scanEndMinutes = 30; },
         [](const RecipeRecord& o) { return o.scanEndMode == 0 && o.scanEndMinutes == 90; }},
        {"no end time is continuous", [](RecipeEditorValues& e) { e.trendEndHours = e.trendEndMinutes = 0; },
         [](const RecipeRecord& o) { return o.trendEndMode == 0 && o.trendEndMinutes == 0; }},
        {"sampling below a tenth", [](RecipeEditorValues& e) { e.scanSampling = 0.05; e.scanAuto = 0; },
         [](const RecipeRecord& o) { return o.scanSamplingTenths == 1 && o.scanAutoSampling == 1; }},
        {"ratios only in Trend", [](RecipeEditorValues& e) { e.ratio1On = e.ratio2On = 1; },
         [](const RecipeRecord& o) { return o.ratio1On == 0 && o.ratio2On == 0; }},
        {"analog off under its ratio", [](RecipeEditorValues& e) { e.modeIndex = EditTrend; e.ratio2On = e.analog2On = 1; },
         [](const RecipeRecord& o) { return o.ratio2On == 1 && o.analog2On == 0; }},
        {"linearity only in Scan and Trend", [](RecipeEditorValues& e) { e.modeIndex = EditAnalog; e.linearity = 1; },
         [](const RecipeRecord& o) { return o.linearityCorrection == 0; }},
        {"send count lowest byte", [](RecipeEditorValues& e) { e.sendCount = 60; },
         [](const RecipeRecord& o) { return o.degasSendCount == (0x12345600 | 60); }},
    };
    // Each case gets its own copy of the values and of the record, so one edit cannot influence
    // the next.
    for (const auto& c : cases) {
        auto e = v;
        auto out = std::make_unique<RecipeRecord>(*r);
        c.edit(e);
        storeAllFields(e, *out, tvlRules());
        EXPECT_TRUE(c.holds(*out)) << c.what;
    }
    auto out = std::make_unique<RecipeRecord>(*r);
    // The record was loaded with a TVL model code and linearity on. The head given in the rules
    // decides both stored fields, not the one in the record.
    storeAllFields(v, *out, {HeadPNQ, true});
    EXPECT_EQ(out->linearityCorrection, 0) << "linearity only for TVL heads";
    EXPECT_EQ(out->modelCode, HeadPNQ);
}

TEST(RecipeEditorValues, TrendOpensWithAnalogOffWhileItsRatioIsOn) {
    auto r = distinctRecord(ModeTrend);
    // Sets both flags of the first pair, which the editor does not show together: the ratio wins.
    // The second pair has its ratio off and keeps its analog input, so the two pairs are treated
    // separately.
    r->analog1On = 1;
    r->ratio1On = 1;
    r->analog2On = 1;
    r->ratio2On = 0;
    const auto v = loadEditorValues(*r, 20);
    EXPECT_EQ(v.analog1On, 0);
    EXPECT_EQ(v.analog2On, 1);
}

TEST(RecipeEditorChecks, RangesSamplingVoltage) {
    // These checks return a message when they refuse the input and nothing when they accept it, so
    // EXPECT_FALSE means accepted. Equal first and last masses are a valid range.
    EXPECT_FALSE(checkScanRange(1, 1, 1, 100));
    EXPECT_EQ(*checkScanRange(1, 10, 2, 100), "Please set the value of 2 or more to the first mass. ");
    EXPECT_EQ(*checkScanRange(10, 9, 1, 100), "Please set the small value than the last mass to the first mass.");
    EXPECT_EQ(*checkScanRange(1, 101, 1, 100), "Please set the value of 100 or less to the last mass.");
    EXPECT_EQ(*checkAnalogRange(0, 10, 100), "Please set the value of 1 or more to the first mass.");
    EXPECT_FALSE(checkAnalogRange(1, 100, 100));
    // 0.5 seconds is refused for a scan but accepted for Trend. The upper limit of 1000 is itself
    // allowed in both.
    EXPECT_TRUE(checkScanSampling(0.5));
    EXPECT_FALSE(checkTrendSampling(0.5));
    EXPECT_FALSE(checkScanSampling(1000));
    EXPECT_FALSE(checkTrendSampling(1000));
    EXPECT_TRUE(checkScanSampling(1000.1));
    EXPECT_TRUE(checkTrendSampling(1000.1));
    EXPECT_FALSE(checkIonVoltage(10, 70, 70));
    EXPECT_EQ(*checkIonVoltage(71, 20, 70), "It is outside the range where the ionization voltage can be set.");
}

TEST(RecipeEditorChecks, DegasMinima) {
    // wantH and wantM are compared just for the failing rows; in the others the zeros are fillers.
    struct Case { int mode, h, m, p, n; bool fails; int wantH, wantM; };
    const Case cases[] = {
        {0, 0, 59, 58, 6, true, 1, 0},   // SLOW: (58 + 2) minutes
        {0, 1, 0, 58, 6, false, 0, 0},
        {1, 0, 1, 100, 6, true, 0, 32},  // FAST: 18 * 100 + 120 = 1920 s
        {1, 0, 31, 100, 6, true, 0, 32},   // 1860 s is not more than 18 * 100 + 60
        {1, 0, 32, 100, 6, false, 0, 0},
        {2, 0, 5, 50, 6, true, 0, 7},    // FF: 6 * 50 + 120 = 420 s
        {3, 0, 1, 1, 6, true, 0, 2},
        {3, 0, 2, 1, 6, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The limit and the proposed time differ. For the FAST rows the time must exceed 1860 s,
        // so 31 minutes, exactly 1860 s, fails and 32 passes; the proposal is 1920 s, which is 32
        // minutes.
        const auto m = degasMinimum(c.mode, c.h, c.m, c.p, c.n);
        ASSERT_EQ(m.has_value(), c.fails) << c.mode << " " << c.h << ":" << c.m;
        if (m) {
            EXPECT_EQ(m->hours, c.wantH);
            EXPECT_EQ(m->minutes, c.wantM);
        }
    }
    EXPECT_EQ(degasMessage({1, 0}), "Please set the Degassing time at 1 hours and 0 minutes or more.");
}

TEST(RecipeEditorChecks, CalibrationExamples) {
    // The values are passed as text, and EXPECT_TRUE means a fault was found. 1.1e-10 is 110 % of
    // 1e-10 and so too close to it, while 1e-3 against 1e-10 is a factor of 1e7 and accepted.
    EXPECT_TRUE(checkCalibPressure("1.1e-10", "1e-10"));   // below 115 %
    EXPECT_TRUE(checkCalibPressure("1e-1", "1e-12"));      // factor 1.18e+11
    EXPECT_FALSE(checkCalibPressure("1e-3", "1e-10"));
    EXPECT_FALSE(checkCalibPressure("1", "2e-5")) << "the current check reports it";
    EXPECT_EQ(*checkCalibCurrent("2e-5"), "Please enter a number between 1.0e-014 and 1.0e-005. ");
    EXPECT_FALSE(checkCalibCurrent("1e-14"));
    EXPECT_EQ(checkCalibMasses(1, 0, 2, 100)->message, "Please set the value of 2 or more to the calibration mass number.");
    // field tells which mass is at fault, counted from 0: here the second one, 101, is above the
    // limit of 100.
    EXPECT_EQ(checkCalibMasses(50, 101, 2, 100)->field, 1);
    EXPECT_FALSE(checkCalibMasses(2, 100, 2, 100));
    // The two leading blanks are part of the result and bring it to ten characters.
    EXPECT_EQ(formatCalibrationValue(1e-10), "  1.00e-10");
}

namespace {

// Values in Trend mode and a zeroed record whose alarm rows carry their own row number, with an
// offset of 100 or 1000 in two of the sets. After a sort, the number found in a row tells where
// its content came from.
struct SortFixture {
    std::unique_ptr<RecipeRecord> work = std::make_unique<RecipeRecord>();
    RecipeEditorValues v;
    SortFixture() {
        std::memset(work.get(), 0, sizeof(RecipeRecord));
        v.modeIndex = EditTrend;
        for (int ch = 0; ch < 20; ++ch) {
            // Above the limit of 100 used by the tests, so a sort that also checked channels which
            // are off would fail. A test overwrites the masses it needs.
            v.channelMass[ch] = 200 + ch;
            // Marks per row: the channel number in every set.
            for (int row = 0; row < kAlarmRows; ++row) {
                work->singleAlarmSet.threshold[row][0][0] = float(row);
                work->idleAlarmSet.threshold[row][1][2] = float(100 + row);
                work->processAlarmSet.enable[row][3] = 1000 + row;
                work->maxAlarmSet.threshold[row][0][0] = float(row);
            }
        }
    }
};

}  // namespace

TEST(RecipeEditorSort, MeasuredChannelsSortByMassWithTheirRows) {
    SortFixture f;
    const int masses[] = {44, 18, 28, 2};
    for (int i = 0; i < 4; ++i) f.v.channelMass[i] = masses[i];
    // The fourth channel stays off. Its mass of 2 is the smallest, but it must keep its place
    // because just the measured channels are sorted.
    f.v.channelOn[0] = f.v.channelOn[1] = f.v.channelOn[2] = 1;
    const auto res = checkAndSortChannels(f.v, *f.work, 1, 100, false, 0, nullptr);
    ASSERT_TRUE(res.ok) << res.message;
    const int wantMass[] = {18, 28, 44, 2};
    const int wantOn[] = {1, 1, 1, 0};
    // The row is the channel index plus one. Mass 18 was in channel 2, so its row 2 is now the
    // first, followed by row 3 for mass 28 and row 1 for mass 44.
    const int wantRow[] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.v.channelMass[i], wantMass[i]);
        EXPECT_EQ(f.v.channelOn[i], wantOn[i]);
        EXPECT_EQ(f.work->singleAlarmSet.threshold[i + 1][0][0], float(wantRow[i]));
        EXPECT_EQ(f.work->idleAlarmSet.threshold[i + 1][1][2], float(100 + wantRow[i]));
        EXPECT_EQ(f.work->processAlarmSet.enable[i + 1][3], 1000 + wantRow[i]);
    }
    // Row 0, the ratio rows and the end-of-step sets stay.
    EXPECT_EQ(f.work->singleAlarmSet.threshold[0][0][0], 0.f);
    EXPECT_EQ(f.work->singleAlarmSet.threshold[kRatio1Row][0][0], float(kRatio1Row));
    EXPECT_EQ(f.work->processAlarmSet.enable[kRatio2Row][3], 1000 + kRatio2Row);
    // Row 1 of the sorted sets now holds the content of row 2, while this set still has its own.
    EXPECT_EQ(f.work->maxAlarmSet.threshold[1][0][0], 1.f);
}

TEST(RecipeEditorSort, FaultsReportTheFirstChannelAndMoveNothing) {
    // on holds channel numbers counted from 1, and 0 marks an unused slot. The second case lists
    // channel 10 before channel 2, and the message must still name the lower one.
    struct Case { int on[3]; int mass[3]; const char* message; };
    const Case cases[] = {
        {{2, 5, 0}, {28, 28, 0}, "As for Ch2 and Ch5, the same mass number is set."},
        {{10, 2, 0}, {101, 200, 0}, "It is outside the range where the mass number of Ch2 can be set."},
        {{0, 0, 0}, {0, 0, 0}, "Measurement Ch has not been selected. Please select 1Ch or more."},
    };
    for (const auto& c : cases) {
        SortFixture f;
        for (int i = 0; i < 3; ++i)
            if (c.on[i]) f.v.channelOn[c.on[i] - 1] = 1, f.v.channelMass[c.on[i] - 1] = c.mass[i];
        // Copied before the call, because the function sorts the values in place.
        const auto before = f.v;
        const auto res = checkAndSortChannels(f.v, *f.work, 1, 100, false, 0, nullptr);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.message, c.message);
        EXPECT_EQ(std::memcmp(before.channelMass, f.v.channelMass, sizeof before.channelMass), 0);
    }
}

TEST(RecipeEditorSort, BaselineChannel20StaysAndDoesNotCount) {
    SortFixture f;
    // Replaced by the base-line mass 2 that is passed in, and the channel is switched on, even
    // though the call as a whole fails.
    f.v.channelMass[19] = 40;
    auto res = checkAndSortChannels(f.v, *f.work, 1, 100, true, 2, nullptr);
    EXPECT_FALSE(res.ok) << "channel 20 alone is not a measured channel";
    EXPECT_EQ(f.v.channelMass[19], 2);
    EXPECT_EQ(f.v.channelOn[19], 1);

    SortFixture g;
    g.v.channelMass[19] = 40;
    // Channels 1 and 6 are measured with masses 50 and 3. They end up in the first two places as 3
    // and 50, while channel 20 with mass 2 is not moved ahead of them.
    g.v.channelOn[0] = 1;
    g.v.channelMass[0] = 50;
    g.v.channelOn[5] = 1;
    g.v.channelMass[5] = 3;
    res = checkAndSortChannels(g.v, *g.work, 1, 100, true, 2, nullptr);
    ASSERT_TRUE(res.ok) << res.message;
    EXPECT_EQ(g.v.channelMass[0], 3);
    EXPECT_EQ(g.v.channelMass[1], 50);
    EXPECT_EQ(g.v.channelMass[19], 2);
    EXPECT_EQ(g.work->singleAlarmSet.threshold[20][0][0], 20.f) << "channel 20 keeps its rows";
}

TEST(RecipeEditorRatios, StoredMassSelectsTheEqualEntryOnly) {
    RecipeEditorValues v;
    v.channelOn[0] = v.channelOn[1] = 1;
    v.channelMass[0] = 40;
    v.channelMass[1] = 4;
    v.totalPressureOn = 1;
    // Entries follow the order of the channels, not of the masses, and the total pressure comes
    // last.
    const auto entries = ratioListEntries(v);
    ASSERT_EQ(entries, (std::vector<std::string>{"40", "4", "TP"}));
    // The whole text must match: mass 4 selects the second entry and not "40", which merely begins
    // with the same digit. 1000 stands for the total pressure, and -1 means no entry fits.
    EXPECT_EQ(ratioEntryFor(entries, 4), 1);
    EXPECT_EQ(ratioEntryFor(entries, 1000), 2);
    EXPECT_EQ(ratioEntryFor({"40"}, 4), -1);
    EXPECT_EQ(ratioMassFromText("TP"), 1000);
    EXPECT_EQ(ratioMassFromText("28"), 28);
    EXPECT_FALSE(ratioMassFromText("x"));
}

TEST(RecipeEditorRows, RowFlagsForTheThresholdDialogs) {
    RecipeEditorValues v;
    v.channelOn[0] = 1;
    v.channelOn[3] = 0;
    v.channelOn[19] = 1;
    v.ratio2On = 1;
    // Flags count channels from 0, so index 19 is channel 20 and index 21 is the second ratio.
    // Channel 20 is on but flagged 0 here because it serves as the base line; the call below with
    // false gives it its normal flag.
    auto flags = thresholdRowFlags(v, true, true, 2);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[3], 0);
    EXPECT_EQ(flags[19], 0) << "base-line channel";
    EXPECT_EQ(flags[21], 1);
    EXPECT_EQ(thresholdRowFlags(v, true, false, 2)[19], 1);
    // Indexed by the mass number itself, with both the first and the last mass included.
    const auto scan = scanRowFlags(10, 50);
    EXPECT_EQ(scan[9], 0);
    EXPECT_EQ(scan[10], 1);
    EXPECT_EQ(scan[50], 1);
    EXPECT_EQ(scan[51], 0);
}
