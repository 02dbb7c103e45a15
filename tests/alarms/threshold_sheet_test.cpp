// The five-page sheet of the five-condition scheme, run through the
// dialogs the program installs.
#include <gtest/gtest.h>

#include <limits>

#include "resources/threshold_dialog_resources.h"
#include "tests/alarms/threshold_test_support.h"
#include "tests/support/ui_test_util.h"

using namespace alarms;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using thrtest::Prompts;

namespace {

// Each set gets its own seed, so a page that stored into the wrong set, or a set copied over
// another, would change bytes that the tests compare.
recipes::ConditionSetsRequest request() {
    recipes::ConditionSetsRequest r;
    thrtest::fillPattern(r.idle, 1);
    thrtest::fillPattern(r.process, 2);
    thrtest::fillPattern(r.max, 3);
    thrtest::fillPattern(r.min, 4);
    thrtest::fillPattern(r.ave, 5);
    r.quantity = 1;
    for (int i = 0; i < 22; ++i) r.rowFlags[std::size_t(i)] = 1;
    for (int i = 0; i < 20; ++i) r.masses[std::size_t(i)] = 40 + i;
    // Page 0 shown: valid counter, plain values in the shown group.
    for (int row = 0; row < recipes::kAlarmRows; ++row)
        for (int l = 0; l < 4; ++l) r.idle.threshold[row][1][l] = 1e-7f, r.idle.enable[row][l] = 0;
    r.idle.judgmentCount = 5;
    r.idle.keepOutput = 1;
    r.process.judgmentCount = 0;   // out of range but never shown
    r.max.judgmentCount = 0;
    return r;
}

plat::ui::PropertySheet& sheetOf(QDialog& d) { return dynamic_cast<plat::ui::PropertySheet&>(d); }

}  // namespace

TEST(ThresholdSheet, UnshownPagesComeBackByteForByteAndUntouchedCellsKeepTheirValues) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::ConditionSetsRequest r = request();
    // The cell shows 1.23e-06. Reading that text back on OK would lose the last digit, so an
    // untouched cell has to keep its stored float.
    r.idle.threshold[1][1][3] = 1.234e-6f;
    r.idle.enable[1][3] = 1;
    r.idle.threshold[2][1][0] = std::numeric_limits<float>::quiet_NaN();
    r.idle.enable[2][0] = 1;
    // Taken after the special values are in place, so the copy is what an OK without edits should
    // give back.
    const recipes::ConditionSetsRequest before = r;
    p.backend.PushDialogAction([&](QDialog& d) {
        auto& sheet = sheetOf(d);
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        // A page is created when it is first shown. Pages 1 to 4 have no controls at this point,
        // so OK has nothing to read from them.
        for (int i = 1; i < 5; ++i) EXPECT_FALSE(sheet.GetPage(i)->IsCreated()) << i;
        EXPECT_FALSE(sheet.IsApplyEnabled());
        auto* page = dynamic_cast<plat::ui::PropertyPage*>(sheet.GetPage(0));
        EXPECT_EQ(page->GetDlgItemText(res::kPageChannelLabelIds[0]), " Ch1  40");
        // Real-time ids start at a base for each level and run on by channel, so base 3 plus 19 is
        // Error(Hi) of Ch20.
        EXPECT_EQ(page->GetDlgItemText(res::kRealTimeUnitBase[3] + 19), "Pa");
        EXPECT_EQ(page->GetDlgItemText(res::kRealTimeEditBase[3]), " 1.23e-06");
        return IDOK;
    });
    ASSERT_TRUE(dialogs.RunConditionSets(r));
    EXPECT_TRUE(thrtest::sameBytes(r.process, before.process));
    EXPECT_TRUE(thrtest::sameBytes(r.max, before.max));
    EXPECT_TRUE(thrtest::sameBytes(r.min, before.min));
    EXPECT_TRUE(thrtest::sameBytes(r.ave, before.ave));
    EXPECT_EQ(r.idle.threshold[1][1][3], 1.234e-6f);
    EXPECT_EQ(r.idle.threshold[2][1][0], 0.0f) << "a stored NaN reads 0";
    // The NaN turned into 0 is the one expected change. Putting it back lets the rest be compared
    // as bytes, which also works for pattern floats that may not equal themselves.
    r.idle.threshold[2][1][0] = before.idle.threshold[2][1][0];
    EXPECT_TRUE(thrtest::sameBytes(r.idle, before.idle));
}

TEST(ThresholdSheet, EndOfStepPagesKeepUntouchedPercentagesAndStoreTypedOnes) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::ConditionSetsRequest r = request();
    // This page edits slots 0 and 1, Warning and Error. Slots 2 and 3 keep the pattern, so a write
    // into them would show.
    for (int row = 0; row < recipes::kAlarmRows; ++row)
        for (int s = 0; s < 2; ++s) r.min.threshold[row][1][s] = 10.0f, r.min.enable[row][s] = 0;
    // The pattern's own count may fall outside 1 to 100, and OK is refused on a page showing such
    // a count.
    r.min.judgmentCount = 7;
    r.min.keepOutput = 0;
    r.min.threshold[1][1][0] = 12.34f, r.min.enable[1][0] = 1;   // Ch1 Warning
    r.min.threshold[2][1][1] = 0.04f, r.min.enable[2][1] = 1;    // Ch2 Error
    r.min.threshold[3][1][1] = 1.0f, r.min.enable[3][1] = 1;     // Ch3 Error: typed
    const recipes::ConditionSetsRequest before = r;
    p.backend.PushDialogAction([&](QDialog& d) {
        auto& sheet = sheetOf(d);
        EXPECT_TRUE(sheet.SetActivePage(3));
        auto* page = sheet.GetPage(3);
        // Percentages show one decimal, so 12.34 reads 12.3 and 0.04 reads 0.0; storing that text
        // would change the first and wipe out the second.
        EXPECT_EQ(page->GetDlgItemText(res::kEndOfStepRowIds[0].warnEdit), "12.3");
        EXPECT_EQ(page->GetDlgItemText(res::kEndOfStepRowIds[1].errEdit), "0.0");
        // A typed value is stored with all its digits, so 12.34 is kept and not cut to the one
        // decimal of the display.
        page->SetDlgItemText(res::kEndOfStepRowIds[2].errEdit, "12.34");
        // Ratio2 Error by its own ids.
        uitest::click(page, res::kEndOfStepRowIds[21].errCheck);
        page->SetDlgItemText(res::kEndOfStepRowIds[21].errEdit, "-3.5");
        return IDOK;
    });
    ASSERT_TRUE(dialogs.RunConditionSets(r));
    EXPECT_EQ(r.min.threshold[1][1][0], 12.34f);
    EXPECT_EQ(r.min.threshold[2][1][1], 0.04f) << "not rounded to 0";
    EXPECT_EQ(r.min.threshold[3][1][1], 12.34f);
    EXPECT_EQ(r.min.threshold[22][1][1], -3.5f);
    EXPECT_EQ(r.min.enable[22][1], 1);
    // The three intended changes are undone so that any other altered byte in the set fails the
    // comparison.
    r.min.threshold[3][1][1] = before.min.threshold[3][1][1];
    r.min.threshold[22][1][1] = before.min.threshold[22][1][1];
    r.min.enable[22][1] = before.min.enable[22][1];
    EXPECT_TRUE(thrtest::sameBytes(r.min, before.min)) << "slot 2, row 0 and the other groups";
    EXPECT_TRUE(thrtest::sameBytes(r.max, before.max));
}

TEST(ThresholdSheet, RealTimeRatioCellsMapByIdAndABadCountKeepsItsPage) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::ConditionSetsRequest r = request();
    p.backend.PushDialogAction([&](QDialog& d) {
        auto& sheet = sheetOf(d);
        auto* page = sheet.GetPage(0);
        // Ratio1 Warning(Low) is check 2040 / edit 2042; Ratio2 Error(Hi) 2155 / 2157.
        uitest::click(page, 2040);
        page->SetDlgItemText(2042, "-2");
        uitest::click(page, 2155);
        page->SetDlgItemText(2157, "0.25");
        page->SetDlgItemText(1307, "0");
        // Leaving a page checks its count first. With 0 the switch is refused, a box appears and
        // page 0 stays active; 100, the upper bound, is accepted below.
        EXPECT_FALSE(sheet.SetActivePage(1));
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        page->SetDlgItemText(1307, "100");
        EXPECT_TRUE(sheet.SetActivePage(1));
        EXPECT_FALSE(sheet.IsApplyEnabled());
        return IDOK;   // page 1 shows a count of 0: OK is refused there
    });
    EXPECT_FALSE(dialogs.RunConditionSets(r));
    auto boxes = p.boxes();
    // One box comes from the refused page switch and one from the refused OK. Reading them also
    // clears the records.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Enter an integer between 1 and 100."), std::string::npos);
    p.backend.PushDialogAction([&](QDialog& d) {
        auto& sheet = sheetOf(d);
        auto* page = sheet.GetPage(0);
        // A click toggles its check. Had the refused run stored its edits in r, these clicks would
        // switch both levels off again, so the enables of 1 below also show that it stored
        // nothing.
        uitest::click(page, 2040);
        page->SetDlgItemText(2042, "-2");
        uitest::click(page, 2155);
        page->SetDlgItemText(2157, "0.25");
        return IDOK;
    });
    ASSERT_TRUE(dialogs.RunConditionSets(r));
    // Ids 2040 and 2042 lead to row 21, level 1, and 2155 and 2157 to row 22, level 3. The
    // negative limit is accepted because ratios have no sign check.
    EXPECT_EQ(r.idle.threshold[21][1][1], -2.0f);
    EXPECT_EQ(r.idle.enable[21][1], 1);
    EXPECT_EQ(r.idle.threshold[22][1][3], 0.25f);
    EXPECT_EQ(r.idle.enable[22][3], 1);
}

TEST(ThresholdSheet, CancelViewOnlyAndUnusedRows) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::ConditionSetsRequest r = request();
    const recipes::ConditionSetsRequest before = r;
    p.backend.PushDialogAction([&](QDialog& d) {
        // The click changes a check on the page, and the byte comparison after Cancel shows that
        // the change is dropped.
        uitest::click(sheetOf(d).GetPage(0), res::kRealTimeCheckBase[0]);
        return IDCANCEL;
    });
    EXPECT_FALSE(dialogs.RunConditionSets(r));
    EXPECT_TRUE(thrtest::sameBytes(r.idle, before.idle));

    r.viewOnly = true;
    r.rowFlags[19] = 0;   // the editor's Ch20 lock
    // One level on and its neighbour off: view-only disables the check itself but still shows its
    // state, while the edit stays enabled for the level that is on and disabled for the one that
    // is off.
    r.idle.enable[1][0] = 1;
    p.backend.PushDialogAction([&](QDialog& d) {
        auto* page = sheetOf(d).GetPage(0);
        EXPECT_FALSE(page->IsDlgItemEnabled(res::kRealTimeCheckBase[0]));
        EXPECT_EQ(page->IsDlgButtonChecked(res::kRealTimeCheckBase[0]), 1);
        EXPECT_TRUE(page->IsDlgItemEnabled(res::kRealTimeEditBase[0]));
        EXPECT_FALSE(page->IsDlgItemEnabled(res::kRealTimeEditBase[1]));
        EXPECT_FALSE(page->IsDlgItemEnabled(1251));
        // Flag 19 controls the label of Ch20 alone; the label of Ch19 beside it stays enabled.
        EXPECT_FALSE(page->IsDlgItemEnabled(res::kPageChannelLabelIds[19]));
        EXPECT_TRUE(page->IsDlgItemEnabled(res::kPageChannelLabelIds[18]));
        return IDCANCEL;
    });
    EXPECT_FALSE(dialogs.RunConditionSets(r));
}
