// The checks, paging and labels of the threshold dialogs, apart from the windows.
#include <gtest/gtest.h>

#include "alarms/threshold_rules.h"

using namespace alarms;

namespace {

// The row number follows the kind, so a message about a ratio names Ratio2 and one about a channel
// names Ch7.
std::string row(float t0, float t1, float t2, float t3, int e0, int e1, int e2, int e3, bool ratio = false) {
    const float t[4] = {t0, t1, t2, t3};
    const std::int32_t e[4] = {e0, e1, e2, e3};
    return CheckThresholdRow(t, e, ratio, ratio ? 2 : 7);
}

}  // namespace

TEST(ThresholdRules, SignAndOrderRulesWithTheirTexts) {
    struct Case {
        float t[4];
        int e[4];
        bool ratio;
        const char* message;
    };
    // The columns are Error(Low), Warning(Low), Warning(Hi), Error(Hi). Order is compared between
    // enabled levels, even when those between them are off: {3, 0, 3, 0} with the first and third
    // enabled is refused because Warning(Hi) must be strictly above Error(Low). The last case
    // holds two limits that both round to 1.23e-06, yet it is refused, so the comparison uses the
    // stored floats and not their shortened text.
    const Case cases[] = {
        {{0, 2, 3, 4}, {1, 1, 1, 1}, false, "The value of 0 or less cannot be set to the Error(Low) of Ch7."},
        {{1, 2, -3, 4}, {0, 0, 1, 1}, false, "The value of 0 or less cannot be set to the Warning(Hi) of Ch7."},
        {{1, 2, 3, 0}, {1, 1, 1, 0}, false, ""},  // a disabled level's limit is never checked
        {{3, 2, 4, 5}, {1, 1, 1, 1}, false, "Please set lower pressure than Warning(Low) to Error(Low) of Ch7."},
        {{1, 5, 4, 6}, {1, 1, 1, 1}, false, "Please set lower pressure than Warning(Hi) to Warning(Low) of Ch7."},
        {{1, 2, 6, 5}, {1, 1, 1, 1}, false, "Please set lower pressure than Error(Hi) to Warning(Hi) of Ch7."},
        {{3, 0, 3, 0}, {1, 0, 1, 0}, false, "Please set lower pressure than Warning(Hi) to Error(Low) of Ch7."},
        {{2e-6f, 0, 0, 1e-6f}, {1, 0, 0, 1}, false, "Please set lower pressure than Error(Hi) to Error(Low) of Ch7."},
        {{0, 5, 0, 4}, {0, 1, 0, 1}, false, "Please set lower pressure than Error(Hi) to Warning(Low) of Ch7."},
        {{2, 2, 3, 3}, {1, 1, 1, 1}, false, ""},  // equal limits pass every rule but 4
        {{2, 2, 2, 3}, {1, 1, 1, 1}, false, "Please set lower pressure than Warning(Hi) to Error(Low) of Ch7."},
        {{-4, -3, -2, -1}, {1, 1, 1, 1}, true, ""},  // ratios have no sign check
        {{-1, -3, 0, 1}, {1, 1, 1, 1}, true, "Please set lower value than Warning(Low) to Error(Low) of Ratio2."},
        {{1, 2, 0, 3}, {1, 1, 1, 1}, true, "Please set lower value than Warning(Hi) to Warning(Low) of Ratio2."},
        {{1.234e-6f, 1.231e-6f, 0, 0}, {1, 1, 0, 0}, false,
         "Please set lower pressure than Warning(Low) to Error(Low) of Ch7."},
    };
    for (const Case& c : cases) {
        const std::int32_t e[4] = {c.e[0], c.e[1], c.e[2], c.e[3]};
        EXPECT_EQ(CheckThresholdRow(c.t, e, c.ratio, c.ratio ? 2 : 7), c.message)
            << c.t[0] << " " << c.t[1] << " " << c.t[2] << " " << c.t[3];
    }
    // With no level enabled, four zeros pass, although a zero in an enabled channel level is
    // refused.
    EXPECT_EQ(row(0, 0, 0, 0, 0, 0, 0, 0), "");
}

TEST(ThresholdRules, SingleSetSkipsUnusedRowsHeLeakRatiosAndTheStepScheme) {
    // Limits are indexed by row, quantity and level, but enables by row and level, so one enable
    // serves all the quantities of a row. Rows 1 to 20 are channels and row 21 is Ratio1; both
    // arrays start zeroed.
    recipes::PressureAlarmArrays set{};
    std::array<int, recipes::kAlarmRows> used{};
    // Row 3 out of order but not in use; Ratio1 out of order and in use.
    set.threshold[3][1][0] = 5, set.threshold[3][1][1] = 1;
    set.enable[3][0] = set.enable[3][1] = 1;
    set.threshold[21][1][0] = 5, set.threshold[21][1][1] = 1;
    set.enable[21][0] = set.enable[21][1] = 1;
    used[21] = 1;
    EXPECT_EQ(ValidateSingleSet(set, 1, used, kModeTrend, false),
              "Please set lower value than Warning(Low) to Error(Low) of Ratio1.");
    EXPECT_EQ(ValidateSingleSet(set, 1, used, kModeHeLeak, false), "") << "He leak checks no ratio row";
    // Quantity 0 of row 21 still holds 0 and 0 with both low levels enabled. That passes because
    // ratios have no sign check and equal low limits are allowed.
    EXPECT_EQ(ValidateSingleSet(set, 0, used, kModeTrend, false), "") << "only the edited quantity";
    // Now both rows are wrong and in use. The message names Ch3 instead of Ratio1, so the lower
    // row is reported first.
    used[3] = 1;
    EXPECT_EQ(ValidateSingleSet(set, 1, used, kModeTrend, false),
              "Please set lower pressure than Warning(Low) to Error(Low) of Ch3.");
    // The last argument marks the step scheme, which turns the row checks off even with two faulty
    // rows in use.
    EXPECT_EQ(ValidateSingleSet(set, 1, used, kModeTrend, true), "");
    // Row 3 is in use and its quantity 0 limits are zero with two levels enabled, so both calls
    // return a sign message and the comparison is not between two empty texts.
    EXPECT_EQ(ValidateSingleSet(set, 99, used, kModeTrend, false), ValidateSingleSet(set, 0, used, kModeTrend, false))
        << "a damaged quantity edits group 0";
}

TEST(ThresholdRules, SchemeUnitsAndHostGateFollowTheSettings) {
    ThresholdAppSettings s;
    EXPECT_FALSE(IsStepAlarmScheme(s, kModeTrend));
    EXPECT_FALSE(HostGateOffered(s));
    s.plcFlag = true;
    EXPECT_TRUE(IsStepAlarmScheme(s, kModeTrend));
    EXPECT_FALSE(IsStepAlarmScheme(s, 2));
    EXPECT_TRUE(HostGateOffered(s));
    // Resetting to the defaults before each flag shows its effect alone: plcFlag gives both the
    // step scheme and the host gate, tolimarFlag the scheme, ccLinkFlag the gate.
    s = {};
    s.tolimarFlag = true;
    EXPECT_TRUE(IsStepAlarmScheme(s, kModeTrend));
    EXPECT_FALSE(HostGateOffered(s)) << "Tolimar alone offers no host gate";
    s = {};
    s.ccLinkFlag = true;
    EXPECT_TRUE(HostGateOffered(s));
    EXPECT_FALSE(IsStepAlarmScheme(s, kModeTrend));
    EXPECT_STREQ(ThresholdUnitText(0, 1), "A");
    EXPECT_STREQ(ThresholdUnitText(1, 0), "Pa");
    EXPECT_STREQ(ThresholdUnitText(1, 1), "Torr");
    EXPECT_STREQ(ThresholdUnitText(1, 2), "mbar");
    // A unit index past the known ones reads as mbar, the same as index 2.
    EXPECT_STREQ(ThresholdUnitText(1, 7), "mbar");
    EXPECT_STREQ(ThresholdUnitText(2, 1), "ppm");
    // After the channel number and a space the mass is right-aligned in three places, so 28 gains
    // a leading space; a mass of four digits simply makes the label longer.
    EXPECT_EQ(ChannelLabelText(3, 28), " Ch3  28");
    EXPECT_EQ(ChannelLabelText(20, 1234), " Ch20 1234");
    EXPECT_EQ(ScanMassLabelText(7), "     7");
}

TEST(ThresholdRules, PagingBounds) {
    // Command 1029 goes to the first row, 1030 back, 1031 forward and 1032 to the last page, whose
    // first row is 16. Forward moves this dialog by one row, from 4 to 5, and both ends hold.
    EXPECT_EQ(SingleSetFirstRowAfter(1029, 1), 1);
    EXPECT_EQ(SingleSetFirstRowAfter(1030, 1), 1);
    EXPECT_EQ(SingleSetFirstRowAfter(1031, 16), 16);
    EXPECT_EQ(SingleSetFirstRowAfter(1032, 16), 16);
    EXPECT_EQ(SingleSetFirstRowAfter(1032, 14), 16);
    EXPECT_EQ(SingleSetFirstRowAfter(1029, 4), 1);
    EXPECT_EQ(SingleSetFirstRowAfter(1031, 4), 5);
    // Scan: the type's last mass counts as 5..300.
    struct Case {
        int typeLast, lastFirstRow;
    };
    // Five masses show at once, so the last first row is the limited type mass less 4: 100 gives
    // 96, 400 is cut to 300 and gives 296, and 3 is raised to 5 and gives 1.
    for (const Case c : {Case{100, 96}, Case{50, 46}, Case{300, 296}, Case{400, 296}, Case{3, 1}}) {
        EXPECT_EQ(ScanFirstRowAfter(1032, 1, c.typeLast), c.lastFirstRow) << c.typeLast;
        EXPECT_EQ(ScanFirstRowAfter(1031, c.lastFirstRow, c.typeLast), c.lastFirstRow) << c.typeLast;
        EXPECT_EQ(ScanFirstRowAfter(1029, c.lastFirstRow, c.typeLast), 1);
        EXPECT_LE(c.lastFirstRow + 4, 300);
    }
    int first = 1;
    std::vector<int> steps;
    // Each step adds 5, so 96 is reached at the 19th step (1 + 19 * 5); the six left over show
    // that paging forward stops there.
    for (int k = 0; k < 25; ++k) steps.push_back(first = ScanFirstRowAfter(1031, first, 100));
    EXPECT_EQ(steps.front(), 6);
    EXPECT_EQ(steps[1], 11);
    EXPECT_EQ(steps.back(), 96);
    EXPECT_EQ(ScanFirstRowAfter(1030, 1, 100), 1);
    EXPECT_EQ(ScanFirstRowAfter(1030, 96, 100), 91);
    // Both ends are limited to the masses the table covers, so 0 becomes 1 and 400 becomes 300.
    const MassRange r = ScanCheckedRange(0, 400, 400);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 300);
}

TEST(ThresholdRules, ScanChecksOnlyTheSweepNamingTheMass) {
    recipes::ScanPressureAlarmSet set{};
    // Error(Low) 5 lies above Error(Hi) 1 at mass 150 and the two warnings are off, so this is the
    // one fault the checks can find.
    set.threshold[150][0][0] = 5, set.threshold[150][0][3] = 1;
    set.enable[150][0] = set.enable[150][3] = 1;
    EXPECT_EQ(ValidateScanSet(set, 0, ScanCheckedRange(100, 200, 300)),
              "Please set lower pressure than Error(Hi) to Error(Low) of Ch150.");
    EXPECT_EQ(ValidateScanSet(set, 0, ScanCheckedRange(10, 50, 300)), "");
    // The sweep 100 to 200 is cut at the type's last mass 120, which leaves mass 150 unchecked.
    EXPECT_EQ(ValidateScanSet(set, 0, ScanCheckedRange(100, 200, 120)), "") << "beyond the type's last mass";
}
