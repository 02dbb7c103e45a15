// Dialogs 191 and 377 run through the dialogs the program installs, their
// prompts answered by the scripted backend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ui/dc.h"
#include "recipes/threshold_text.h"
#include "resources/threshold_dialog_resources.h"
#include "tests/alarms/threshold_test_support.h"
#include "tests/support/ui_test_util.h"

using namespace alarms;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using thrtest::Prompts;

namespace {

// The line argument counts the five lines on screen, not recipe rows: the row shown is the
// dialog's first row plus line. With the first row at 1, cell(1, 0) is row 2. Levels run from 0,
// Error(Low), to 3, Error(Hi).
const auto& cell(int line, int level) { return res::kThresholdLineIds[line][level]; }

// Baseline for the single-set tests: the loops overwrite part of the pattern with rising
// thresholds, 1e-9 to 4e-9, and untick every level, so the order check has nothing to reject until
// a test ticks cells itself.
recipes::SingleSetRequest trendRequest() {
    recipes::SingleSetRequest r;
    thrtest::fillPattern(r.set, 3);
    for (int row = 0; row < recipes::kAlarmRows; ++row)
        for (int q = 0; q < 3; ++q)
            for (int l = 0; l < 4; ++l) r.set.threshold[row][q][l] = float(l + 1) * 1e-9f;
    for (int row = 0; row < recipes::kAlarmRows; ++row)
        for (int l = 0; l < 4; ++l) r.set.enable[row][l] = 0;
    // Selects the middle index of threshold, so the dialog shows and edits
    // threshold[row][0][level]; the other two quantities must come back untouched.
    r.quantity = 0;
    r.modeIndex = kModeTrend;
    // Flags and masses start at 0 while channel rows start at 1: rowFlags[1] belongs to row 2
    // (Ch2), and masses[0] = 2 is the mass shown beside Ch1.
    for (int i = 0; i < 22; ++i) r.rowFlags[std::size_t(i)] = 1;
    for (int i = 0; i < 20; ++i) r.masses[std::size_t(i)] = i + 2;
    r.judgmentCount = 3;
    return r;
}

std::string text(plat::ui::Dialog& d, int id) { return d.GetDlgItemText(id); }

}  // namespace

// Plants several errors at once and removes them one by one, so the message shown after each OK
// reveals which check runs first: judgment count, cell text length, level order, then ratio text
// length.
TEST(ThresholdDialog, ChecksRunInOrderAndKeepTheDialogOpen) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::SingleSetRequest r = trendRequest();
    // The two values are out of order by less than the three digits on display, so only a check on
    // the stored floats, not on the shown text, can notice it.
    r.set.threshold[2][0][0] = 1.234e-6f, r.set.threshold[2][0][1] = 1.231e-6f;
    r.set.enable[2][0] = r.set.enable[2][1] = 1;
    std::vector<std::string> seen;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
        EXPECT_EQ(text(d, cell(1, 0).edit), " 1.23e-06");
        EXPECT_EQ(text(d, cell(1, 1).edit), " 1.23e-06");
        d.SetDlgItemText(cell(4, 3).edit, std::string(21, '1'));   // an unticked cell
        d.SetDlgItemText(res::kThresholdRatioIds[0][2].edit, std::string(21, '2'));
        // The first three counts stop at the count check. 100 is the upper limit and passes, so
        // the fourth OK gets as far as the 21-character cell, which is refused although its level
        // is unticked.
        for (const char* count : {"", "0", "101", "100"}) {
            d.SetDlgItemText(res::ID_THR_JUDGMENT_COUNT, count);
            uitest::click(&d, IDOK);
            // boxes() hands over the messages gathered since the last call and empties the list;
            // otherwise earlier messages would be counted again and seen would exceed six.
            for (auto& b : p.boxes()) seen.push_back(b);
        }
        // With the long cell text gone, the next OK reaches the order check on Ch2, while the
        // overlong ratio text is still waiting behind it.
        d.SetDlgItemText(cell(4, 3).edit, "");
        uitest::click(&d, IDOK);
        for (auto& b : p.boxes()) seen.push_back(b);
        // Error(Low) above Warning(Low), though both show "1.23e-06".
        d.SetDlgItemText(cell(1, 0).edit, "1e-6");
        uitest::click(&d, IDOK);
        for (auto& b : p.boxes()) seen.push_back(b);
        d.SetDlgItemText(res::kThresholdRatioIds[0][2].edit, "-5");
        uitest::click(&d, IDOK);
        // Counts only if no OK closed the dialog. RunSingleSet returning true below therefore
        // proves that the last OK was accepted.
        return IDCANCEL;
    });
    ASSERT_TRUE(dialogs.RunSingleSet(r));
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_NE(seen[0].find("|Enter an integer."), std::string::npos);
    EXPECT_NE(seen[1].find("|Enter an integer between 1 and 100."), std::string::npos);
    EXPECT_NE(seen[2].find("|Enter an integer between 1 and 100."), std::string::npos);
    EXPECT_NE(seen[3].find("|Enter no more than 20 characters."), std::string::npos);
    EXPECT_EQ(seen[4], "Recipe edit|Please set lower pressure than Warning(Low) to Error(Low) of Ch2.");
    EXPECT_NE(seen[5].find("|Enter no more than 20 characters."), std::string::npos) << "ratio texts last";
    EXPECT_EQ(r.judgmentCount, 100);
    EXPECT_EQ(r.set.threshold[2][0][0], 1e-6f);
    EXPECT_EQ(r.set.threshold[2][0][1], 1.231e-6f) << "the untouched cell keeps its value";
}

TEST(ThresholdDialog, LookingOnlyChangesNoByteAndUnshownRowsAndQuantitiesStay) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::SingleSetRequest r = trendRequest();
    r.quantity = 1;
    // Shown as 1.23e-06, so reading the text back into the set would change the float. Being
    // ticked, this cell is one that scrolling and OK do store, which makes it the sensitive case.
    r.set.threshold[1][1][3] = 1.234e-6f;
    r.set.enable[1][3] = 1;
    // Row 21 lies below the last row the dialog can scroll to, since the final view covers rows 16
    // to 20.
    r.set.threshold[21][1][0] = std::numeric_limits<float>::quiet_NaN();   // damaged, unticked
    const recipes::SingleSetRequest before = r;
    p.backend.PushDialogAction([&](QDialog& d) {
        uitest::click(&d, res::ID_THR_PAGE_DOWN);
        uitest::click(&d, res::ID_THR_PAGE_UP);
        uitest::click(&d, IDOK);
        return IDCANCEL;
    });
    ASSERT_TRUE(dialogs.RunSingleSet(r));
    // Compares bytes rather than floats because the NaN planted above would not equal itself.
    EXPECT_TRUE(thrtest::sameBytes(r.set, before.set));
    EXPECT_EQ(r.hostLimit, before.hostLimit);
}

TEST(ThresholdDialog, ScrollingStoresOnlyTickedCellsAndStaysInBounds) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::SingleSetRequest r = trendRequest();
    r.set.enable[1][2] = 1;
    const recipes::SingleSetRequest before = r;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<CDlgPresErrSet&>(dq);
        EXPECT_EQ(text(d, res::kThresholdLineLabelIds[0]), " Ch1   2");
        // The trailing letters test that the leading number is taken: after scrolling away and
        // back the cell reads 2.50e-09.
        d.SetDlgItemText(cell(0, 2).edit, "2.5e-9xyz");
        d.SetDlgItemText(cell(0, 3).edit, "9e-9");   // unticked: dropped
        // Scrolling is what stores the visible cells: the five lines are reused for other rows, so
        // text not written to the set by now would be lost.
        uitest::click(&d, res::ID_THR_ROW_DOWN);
        EXPECT_EQ(d.m_nFirstRow, 2);
        EXPECT_EQ(text(d, res::kThresholdLineLabelIds[0]), " Ch2   3");
        uitest::click(&d, res::ID_THR_ROW_UP);
        EXPECT_EQ(text(d, cell(0, 2).edit), " 2.50e-09");
        uitest::click(&d, res::ID_THR_PAGE_UP);
        EXPECT_EQ(d.m_nFirstRow, 1);
        // Five presses are enough to reach the last start row, 16, where the fifth line holds row
        // 20; the single row step that follows must not go past it.
        for (int k = 0; k < 5; ++k) uitest::click(&d, res::ID_THR_PAGE_DOWN);
        EXPECT_EQ(d.m_nFirstRow, 16);
        uitest::click(&d, res::ID_THR_ROW_DOWN);
        EXPECT_EQ(d.m_nFirstRow, 16);
        EXPECT_EQ(text(d, res::kThresholdLineLabelIds[4]), " Ch20  21");
        // Ticking a level enables its edit and sets the enable at once.
        uitest::click(&d, cell(4, 0).check);
        EXPECT_TRUE(d.IsDlgItemEnabled(cell(4, 0).edit));
        EXPECT_EQ(d.m_set.enable[20][0], 1);
        // The second click clears the tick again, so enable[20][0] is back at 0 for the byte
        // comparison at the end.
        uitest::click(&d, cell(4, 0).check);
        EXPECT_FALSE(d.IsDlgItemEnabled(cell(4, 0).edit));
        uitest::click(&d, IDOK);
        return IDCANCEL;
    });
    ASSERT_TRUE(dialogs.RunSingleSet(r));
    EXPECT_EQ(r.set.threshold[1][0][2], 2.5e-9f);
    EXPECT_EQ(r.set.threshold[1][0][3], before.set.threshold[1][0][3]);
    // Puts back the one value that was meant to change; any other difference from the starting set
    // then fails the comparison.
    r.set.threshold[1][0][2] = before.set.threshold[1][0][2];
    EXPECT_TRUE(thrtest::sameBytes(r.set, before.set));
}

TEST(ThresholdDialog, UnitsHostGateHeLeakAndStepSchemeFollowTheSettings) {
    Prompts p;
    struct Case {
        int quantity, unit;
        const char* text;
    };
    // The pressure unit setting matters for quantity 1 alone: quantities 0 and 2 show A and ppm
    // even with unit 1 set. The value 7 covers a setting other than 0 and 1, which shows mbar.
    for (const Case c : {Case{0, 1, "A"}, Case{1, 0, "Pa"}, Case{1, 1, "Torr"}, Case{1, 7, "mbar"}, Case{2, 1, "ppm"}}) {
        ThresholdAppSettings s;
        s.pressureUnit = c.unit;
        auto dialogs = thrtest::dialogsWith(s);
        recipes::SingleSetRequest r = trendRequest();
        r.quantity = c.quantity;
        p.backend.PushDialogAction([&](QDialog& dq) {
            auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
            EXPECT_EQ(text(d, cell(0, 0).unit), c.text);
            EXPECT_EQ(text(d, cell(4, 3).unit), c.text);
            EXPECT_FALSE(d.IsDlgItemVisible(res::ID_THR_HOST_GATE));
            EXPECT_FALSE(d.IsDlgItemVisible(res::ID_THR_HOST_LIMIT));
            return IDCANCEL;
        });
        EXPECT_FALSE(dialogs.RunSingleSet(r));
    }
    // PLC link: step scheme in Trend, host gate offered; out of order accepted.
    ThresholdAppSettings plc;
    plc.plcFlag = true;
    auto dialogs = thrtest::dialogsWith(plc);
    recipes::SingleSetRequest r = trendRequest();
    // All four levels of Ch1 are ticked with falling values 4, 3, 2, 1, so every neighbouring pair
    // breaks the order that the normal scheme demands.
    for (int l = 0; l < 4; ++l) r.set.enable[1][l] = 1, r.set.threshold[1][0][l] = float(4 - l);
    r.hostLimit = 2.5f;
    std::vector<std::string> calls;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<CDlgPresErrSet&>(dq);
        EXPECT_TRUE(d.IsDlgItemVisible(res::ID_THR_HOST_GATE));
        EXPECT_FALSE(d.IsDlgItemEnabled(res::ID_THR_HOST_LIMIT));
        EXPECT_EQ(text(d, res::ID_THR_HOST_LIMIT), " 2.50e+00");
        uitest::click(&d, res::ID_THR_HOST_GATE);
        EXPECT_TRUE(d.IsDlgItemEnabled(res::ID_THR_HOST_LIMIT));
        d.SetDlgItemText(res::ID_THR_HOST_LIMIT, "3e+2");
        // The captions are painted, not held in controls, so the test draws into a recording
        // device context and searches the text of its calls.
        plat::ui::RecordingDC dc;
        d.PaintCaptions(dc);
        calls = dc.Calls();
        uitest::click(&d, IDOK);
        return IDCANCEL;
    });
    ASSERT_TRUE(dialogs.RunSingleSet(r));
    EXPECT_TRUE(p.boxes().empty());
    EXPECT_EQ(r.hostGate, 1);
    EXPECT_EQ(r.hostLimit, 300.0f);
    std::string all;
    for (auto& c : calls) all += c + "\n";
    for (const char* caption : {"Warning1(   )", "Warning2(   )", "Error1(   )", "Error2(   )"})
        EXPECT_NE(all.find(caption), std::string::npos) << caption;
    EXPECT_NE(all.find("MoveTo 183,42"), std::string::npos) << all;   // up arrows only
    EXPECT_EQ(all.find(",43"), std::string::npos) << all;
    // The same recipe as Analog is checked; He leak has no ratio block.
    r.modeIndex = kModeHeLeak;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
        EXPECT_FALSE(d.IsDlgItemVisible(res::kThresholdRatioIds[0][0].edit));
        EXPECT_FALSE(d.IsDlgItemVisible(1599));
        uitest::click(&d, IDOK);
        return IDCANCEL;
    });
    EXPECT_FALSE(dialogs.RunSingleSet(r));
    EXPECT_EQ(p.boxes(), (std::vector<std::string>{
                             "Recipe edit|Please set lower pressure than Warning(Low) to Error(Low) of Ch1."}));
}

TEST(ThresholdDialog, ReadOnlyShowsWithoutChanging) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::SingleSetRequest r = trendRequest();
    r.viewOnly = true;
    r.set.enable[1][1] = 1;
    // Ch2 is row 2, so its level is ticked below to show that an unused row keeps its edit
    // disabled even then.
    r.rowFlags[1] = 0;   // Ch2 off
    r.set.enable[2][0] = 1;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
        EXPECT_FALSE(d.IsDlgItemVisible(IDOK));
        EXPECT_EQ(text(d, IDCANCEL), "Close");
        EXPECT_FALSE(d.IsDlgItemEnabled(cell(0, 1).check));
        EXPECT_EQ(d.IsDlgButtonChecked(cell(0, 1).check), 1);
        EXPECT_TRUE(d.IsDlgItemEnabled(cell(0, 1).edit)) << "read-only, still readable";
        EXPECT_FALSE(d.IsDlgItemEnabled(cell(0, 0).edit));
        EXPECT_FALSE(d.IsDlgItemEnabled(cell(1, 0).edit)) << "row not in use";
        EXPECT_FALSE(d.IsDlgItemEnabled(res::kThresholdLineLabelIds[1]));
        EXPECT_FALSE(d.IsDlgItemEnabled(res::ID_THR_KEEP_OUTPUT));
        return IDCANCEL;
    });
    EXPECT_FALSE(dialogs.RunSingleSet(r));
}

TEST(ScanThresholdDialog, PagesBySweepAndTypeAndChecksMassesInTheSweep) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    recipes::ScanSetRequest r;
    thrtest::fillPattern(r.set, 5);
    for (int m = 0; m < recipes::kScanAlarmRows; ++m)
        for (int l = 0; l < 4; ++l) r.set.enable[m][l] = 0, r.set.threshold[m][0][l] = float(l + 1);
    r.set.judgmentCount = 2;
    r.set.keepOutput = 1;
    r.firstMass = 10, r.lastMass = 50, r.maxMass = 100;
    // Scan rows are indexed by mass. Only levels 0 and 3 are ticked here, so the check has to
    // compare 5 with 1 across the two unticked levels between them.
    r.set.threshold[30][0][0] = 5, r.set.threshold[30][0][3] = 1;   // out of order, inside the sweep
    r.set.enable[30][0] = r.set.enable[30][3] = 1;
    // Level 3 keeps 4 from the loop, so 5 over 4 is wrong too, but mass 80 is outside the sweep of
    // 10 to 50 and must not block OK.
    r.set.threshold[80][0][0] = 5;                                  // out of order, outside
    r.set.enable[80][0] = r.set.enable[80][3] = 1;
    const recipes::ScanSetRequest before = r;
    std::vector<int> rows;
    p.backend.PushDialogAction([&](QDialog& dq) {
        auto& d = dynamic_cast<CDlgPresErrSetScan&>(dq);
        EXPECT_EQ(text(d, res::kThresholdLineLabelIds[0]), "     1");
        // Masses 1 to 5 come before the sweep starts at 10, hence the disabled labels.
        for (int line = 0; line < 5; ++line) EXPECT_FALSE(d.IsDlgItemEnabled(res::kThresholdLineLabelIds[line]));
        EXPECT_FALSE(d.IsDlgItemVisible(res::kThresholdRatioIds[0][0].check));
        // Here a row step moves five masses: 1, 6, 11 and so on. The 19th click gives 1 + 19 * 5 =
        // 96, the last start that fits five lines up to mass 100, and the two extra clicks must
        // stay there.
        for (int k = 0; k < 21; ++k) {
            uitest::click(&d, res::ID_THR_ROW_DOWN);
            rows.push_back(d.m_nFirstRow);
        }
        uitest::click(&d, res::ID_THR_PAGE_UP);
        EXPECT_EQ(d.m_nFirstRow, 1);
        uitest::click(&d, res::ID_THR_PAGE_DOWN);
        EXPECT_EQ(d.m_nFirstRow, 96);
        EXPECT_EQ(text(d, res::kThresholdLineLabelIds[4]), "   100");
        uitest::click(&d, IDOK);
        EXPECT_EQ(p.boxes(), (std::vector<std::string>{
                                 "Recipe edit|Please set lower pressure than Error(Hi) to Error(Low) of Ch30."}));
        // Corrects the dialog's own working set directly. Row 30 is off screen while rows 96 to
        // 100 are shown, so storing the visible cells at OK cannot overwrite it.
        d.m_set.threshold[30][0][0] = 0.5f;
        uitest::click(&d, IDOK);
        return IDCANCEL;
    });
    ASSERT_TRUE(dialogs.RunScanSet(r));
    EXPECT_EQ(rows.front(), 6);
    EXPECT_EQ(rows[18], 96);
    EXPECT_EQ(rows.back(), 96);
    // Undoes the one intended change, 0.5 back to 5, before comparing all bytes.
    r.set.threshold[30][0][0] = 5;
    EXPECT_TRUE(thrtest::sameBytes(r.set, before.set)) << "rows 0, 301, 302 and every unshown byte";
}

TEST(ScanThresholdDialog, TypeLastMassBeyondTheRowsStaysInside) {
    Prompts p;
    auto dialogs = thrtest::dialogsWith({});
    // The four limits cover an ordinary value, the exact row limit, one above it and one smaller
    // than the five visible lines.
    for (int typeLast : {50, 300, 400, 3}) {
        recipes::ScanSetRequest r;
        r.set.judgmentCount = 1;
        // The sweep reaches past both ends of the rows, so using it unclamped as an index would
        // leave the arrays.
        r.firstMass = -5, r.lastMass = 1000, r.maxMass = typeLast;
        // Row 298 comes into view when the first row is 296, so an infinite, ticked value is
        // displayed and passes through OK.
        r.set.threshold[298][0][3] = std::numeric_limits<float>::infinity();
        r.set.enable[298][3] = 1;
        const recipes::ScanSetRequest before = r;
        int last = 0;
        p.backend.PushDialogAction([&](QDialog& dq) {
            auto& d = dynamic_cast<CDlgPresErrSetScan&>(dq);
            uitest::click(&d, res::ID_THR_PAGE_DOWN);
            last = d.m_nFirstRow;
            uitest::click(&d, res::ID_THR_ROW_DOWN);
            EXPECT_EQ(d.m_nFirstRow, last);
            uitest::click(&d, IDOK);
            return IDCANCEL;
        });
        dialogs.RunScanSet(r);
        // The last start row is the type's last mass, held between 5 and 300, less 4: 50 gives 46,
        // 300 and 400 both give 296, and 3 gives 1.
        EXPECT_EQ(last, std::min(std::max(typeLast, 5), 300) - 4) << typeLast;
        // Rows 301 and 0 border the usable rows 1 to 300, so a store that runs one row too far at
        // either end would show up here.
        EXPECT_TRUE(thrtest::sameBytes(r.set.threshold[301], before.set.threshold[301]));
        EXPECT_TRUE(thrtest::sameBytes(r.set.threshold[0], before.set.threshold[0]));
        // Empties the message list so that nothing from this limit carries over into the next
        // round.
        p.boxes();
    }
}
