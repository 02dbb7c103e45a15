/*
 * Checks the binary layout of a recipe record and the helpers that edit it in place. Each test
 * that needs a record starts from one with its bytes zeroed, changes a few fields and reads them
 * back, so a byte that differs afterwards was written by the call under test. The layout tests
 * compare sizes and field offsets with fixed numbers, because a shifted field would make existing
 * recipe files read wrongly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "recipes/recipe_record.h"

namespace {

std::unique_ptr<RecipeRecord> zeroRecord() { return std::make_unique<RecipeRecord>(RecipeRecord{}); }

// The field must be a reference into the record itself. An accessor returning by value would bind
// a temporary here, and the difference would mean nothing.
template <class T>
std::size_t offsetIn(const RecipeRecord& r, const T& field) {
    return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(&field) - r.bytes());
}

}  // namespace

// The sizes follow from the rows: a real-time set has 23 rows of 48 bytes of limits (1104) and 16
// bytes of enables (368), then two 4-byte counters, which makes 1480. The scan set has the same
// shape with 303 rows: 14544 + 4848 + 8 = 19400.
TEST(RecipeRecord, SizesMatchTheFileFormat) {
    EXPECT_EQ(sizeof(RecipeRecord), 44860u);
    EXPECT_EQ(sizeof(PressureAlarmSet), 1480u);
    EXPECT_EQ(sizeof(EndOfStepAlarmSet), 1112u);
    EXPECT_EQ(sizeof(ScanPressureAlarmSet), 19400u);
    EXPECT_EQ(sizeof(CalcDefinition), 104u);
    EXPECT_EQ(sizeof(AndAlarmDefinition), 68u);
}

// Named accessors land on the offsets the threshold dialogs and the file use.
TEST(RecipeRecord, AccessorsReachDocumentedOffsets) {
    auto r = zeroRecord();
    using namespace recipes;
    // Offsets count from the start of the record. Row 0 is reserved, so channel 1 lies one row
    // into its set: Idle starts at 1784 and its channel 1 limits at 1784 + 48 = 1832. End-of-step
    // rows take 36 bytes, so MAX starts at 4744 and its channel 1 is at 4780.
    struct Case { std::size_t got, want; const char* what; };
    const Case cases[] = {
        {offsetIn(*r, r->singleAlarmSet.limit(1, IonCurrent, ErrorLow)), 268, "single Ch1 limits"},
        {offsetIn(*r, r->singleAlarmSet.enabled(1, ErrorLow)), 1340, "single Ch1 enables"},
        {offsetIn(*r, r->singleAlarmSet.limit(kRatio1Row, IonCurrent, ErrorLow)), 1228, "single Ratio1"},
        {offsetIn(*r, r->IdleSet().limit(1, IonCurrent, ErrorLow)), 1832, "Idle Ch1"},
        {offsetIn(*r, r->IdleSet().enabled(1, ErrorLow)), 2904, "Idle enables"},
        {offsetIn(*r, r->IdleSet().judgmentCount), 3256, "Idle count"},
        {offsetIn(*r, r->ProcessSet().keepOutput), 4740, "Process keep"},
        {offsetIn(*r, r->EndOfStepMaxSet().limit(1, 0, 0)), 4780, "MAX Ch1"},
        {offsetIn(*r, r->EndOfStepMaxSet().enabled(1, 0)), 5584, "MAX enables"},
        {offsetIn(*r, r->EndOfStepMinSet().judgmentCount), 6960, "MIN count"},
        {offsetIn(*r, r->EndOfStepAveSet().limit(1, 0, 0)), 7004, "AVE Ch1"},
        {offsetIn(*r, r->ScanSet().limit(1, IonCurrent, ErrorLow)), 8128, "Scan mass 1"},
        {offsetIn(*r, r->ScanSet().enabled(1, ErrorLow)), 22640, "Scan enables mass 1"},
        {offsetIn(*r, r->ScanSet().judgmentCount), 27472, "Scan count"},
        {offsetIn(*r, r->ScanSet().keepOutput), 27476, "Scan keep"},
        {offsetIn(*r, r->HostPressureGate()), 27624, "host gate"},
        {offsetIn(*r, r->calcDefinitions[0]), 27644, "calc 1"},
        {offsetIn(*r, r->andAlarmDefinitions[0]), 38052, "and 1"},
        {offsetIn(*r, r->modelCode), 44852, "model code"},
        {offsetIn(*r, r->degasSendCount), 44856, "send count"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // Row r, quantity q, level l of a real-time set is at 48r + 16q + 4l.
    EXPECT_EQ(offsetIn(*r, r->IdleSet().limit(22, Concentration, ErrorHigh)) - 1784, 48u * 22 + 16 * 2 + 4 * 3);
}

// The longer LPX7-538KX must not be taken for the LPX7-538K it begins with. Matching is
// case-sensitive, and a name too short or unknown gives 0.
TEST(RecipeRecord, HeadFamilyFromName) {
    struct Case { const char* name; int code; };
    const Case cases[] = {
        {"TVL083", 1}, {"PNQ100", 2}, {"WDZ200", 3}, {"LPX7-538K", 4}, {"LPX7-538KX", 5},
        {"LPX410", 5}, {"LPX520", 5}, {"TV", 0}, {"", 0}, {"ABC", 0}, {"tvl083", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(recipes::headFamilyFromName(c.name), c.code) << c.name;
}

TEST(RecipeRecord, FortyCharacterNameKeepsTrailingBytes) {
    auto r = zeroRecord();
    // The filler shows which bytes setName writes: 45 characters are cut to 40, the terminator
    // goes to index 40, and the bytes after it stay as they were.
    std::memset(r->name, 'z', sizeof r->name);
    r->setName(std::string(45, 'a'));
    EXPECT_EQ(r->nameText(), std::string(40, 'a'));
    EXPECT_EQ(r->name[40], 0);
    EXPECT_EQ(r->name[41], 'z');
    EXPECT_EQ(r->name[43], 'z');
}

// Deleting clears just the first name byte, which is enough for the slot to count as empty; the
// rest of the name and the settings stay in the record.
TEST(RecipeRecord, DeleteKeepsContentsButEmptiesSlot) {
    auto r = zeroRecord();
    r->setName("Keep");
    r->mode = recipes::ModeTrend;
    r->channelMass[3] = 44;
    r->markDeleted();
    EXPECT_TRUE(r->isEmpty());
    EXPECT_EQ(r->name[0], 0);
    EXPECT_EQ(r->name[1], 'e');
    EXPECT_EQ(r->channelMass[3], 44);
}

TEST(RecipeRecord, DefaultThresholdsLeaveReservedRowsAlone) {
    auto r = zeroRecord();
    // Mark the reserved row 0 of every set and the single set's counters.
    r->singleAlarmSet.threshold[0][0][0] = 7.0f;
    r->IdleSet().enable[0][3] = 9;
    r->EndOfStepAveSet().threshold[0][2][2] = 5.0f;
    r->ScanSet().threshold[0][1][1] = 3.0f;
    // Nonzero values, so that their arrival in the other sets can be told from the zeros those
    // started with.
    r->judgmentCount = 4;
    r->keepOutput = 1;
    recipes::applyDefaultThresholds(*r);

    EXPECT_EQ(r->singleAlarmSet.threshold[0][0][0], 7.0f);
    EXPECT_EQ(r->IdleSet().enable[0][3], 9);
    EXPECT_EQ(r->EndOfStepAveSet().threshold[0][2][2], 5.0f);
    EXPECT_EQ(r->ScanSet().threshold[0][1][1], 3.0f);

    using namespace recipes;
    EXPECT_FLOAT_EQ(r->singleAlarmSet.limit(20, Pressure, WarningHigh), 1e-3f);
    EXPECT_EQ(r->ProcessSet().limit(kRatio2Row, Concentration, ErrorHigh), 0.0f);
    EXPECT_FLOAT_EQ(r->EndOfStepMinSet().limit(kRatio1Row, IonCurrent, 1), 10.0f);
    EXPECT_EQ(r->EndOfStepMinSet().limit(kRatio1Row, IonCurrent, 2), 0.0f);
    // Mass 302 is the last scan row, which catches a fill loop that stops one row early.
    EXPECT_FLOAT_EQ(r->ScanSet().limit(302, IonCurrent, ErrorLow), 1e-14f);
    EXPECT_FLOAT_EQ(r->ScanSet().limit(1, Concentration, ErrorHigh), 200.0f);
    for (auto* set : {&r->IdleSet(), &r->ProcessSet()}) {
        EXPECT_EQ(set->judgmentCount, 4);
        EXPECT_EQ(set->keepOutput, 1);
    }
    EXPECT_EQ(r->EndOfStepMaxSet().judgmentCount, 4);
    EXPECT_EQ(r->ScanSet().keepOutput, 1);
}
