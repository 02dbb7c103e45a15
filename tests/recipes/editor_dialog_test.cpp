// The recipe editor dialog, worked as an operator would through the window
// layer, with the Setting dialogs replaced by a recording fake.
#include <gtest/gtest.h>

#include "app/varnix_app.h"
#include "platform/ui/control_extras.h"
#include "platform/ui/data_exchange.h"
#include "resources/recipe_editor_resources.h"
#include "tests/recipes/editor_test_support.h"
#include "tests/support/ui_test_util.h"

using namespace editortest;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;
using res::kRecipeChannelIds;

namespace {

// Channels count from 1 and the id table from 0, so channel 20 reads entry 19. Channel 0 would
// read before the table.
int massId(int ch) { return kRecipeChannelIds[ch - 1].mass; }
int checkId(int ch) { return kRecipeChannelIds[ch - 1].check; }

}  // namespace

// Opens the editor in each mode and ends it with the OK button where there is one. The result then
// tells how the editor was left: 1 for saved, 3 for saved and set, 2 for cancelled.
TEST(RecipeEditorDialog, OpenModesChooseButtonsCaptionsResultsAndTooltips) {
    struct Case { int mode; bool okShown; const char* okText; bool applyShown; const char* cancel; int okResult;
                  const char* okTip; };
    const Case cases[] = {
        {0, true, "Save", true, "Cancel", 1, "The recipe is saved."},
        {1, true, "Save", true, "Close", 1, "The recipe is saved."},
        {2, true, "Apply", false, "Cancel", 3, "The recipe is saved, and set."},
        {3, true, "Apply", false, "Close", 3, "The recipe is saved, and set."},
        {4, true, "save", false, "Cancel", 1, "The recipe is saved."},
        {5, true, "save", false, "Close", 1, "The recipe is saved."},
        {7, false, "", false, "Close", 2, "The recipe is saved."},
    };
    for (const auto& c : cases) {
        EditorRun run;
        auto rec = sampleRecord(ModeScan);
        run.make(*rec, c.mode);
        run.run([&](CDlgRcpEdit& d) {
            EXPECT_EQ(d.IsDlgItemVisible(1), c.okShown) << c.mode;
            if (c.okShown) EXPECT_EQ(d.GetDlgItemText(1), c.okText) << c.mode;
            EXPECT_EQ(d.IsDlgItemVisible(1029), c.applyShown) << c.mode;
            EXPECT_EQ(d.GetDlgItemText(2), c.cancel) << c.mode;
            // Tooltips are looked up even for a hidden button, which is why mode 7 still has an
            // expected text for button 1.
            EXPECT_EQ(plat::ui::ToolTipTextFor(d, 1), c.okTip);
            EXPECT_EQ(plat::ui::ToolTipTextFor(d, 1029), "The recipe is saved, and set.");
            EXPECT_EQ(plat::ui::ToolTipTextFor(d, 1025), "");
            EXPECT_EQ(d.GetWindowText(), "Recipe for Sensor3");
            EXPECT_EQ(d.GetDlgItemText(1030), "Recipe No.07");
            // The click closes the editor with its own result, and the IDCANCEL below counts only
            // if the editor is still open. In mode 7 nothing is clicked, so that IDCANCEL gives
            // the expected 2.
            if (c.okShown) uitest::click(&d, 1);
            return IDCANCEL;
        });
        EXPECT_EQ(run.result, c.okResult) << c.mode;
    }
    // Apply ends with 3 in mode 0.
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        uitest::click(&d, 1029);
        return IDCANCEL;
    });
    EXPECT_EQ(run.result, 3);
}

// Checks one control per group in each measuring mode with the optional switches left as the
// fixture sets them. A new group needs an id in probe and a column in the same place of every row
// of shown, as well as the loop bound of 15.
TEST(RecipeEditorDialog, GroupsShownByMode) {
    // One control of each group: Scan range, Analog range, channel table, Sort,
    // Calibration, Degas, ion voltage, Data Save, T.P., general unit, Trend
    // unit, Ratio, Pressure warning, Gas Alarm, Calculation.
    const int probe[] = {1041, 1073, 1047, 2547, 1763, 1182, 1032, 1225, 1149, 1558, 1560, 1599, 1248, 1251, 1254};
    // Rows are picked by mode - 1, so they must stay in the numeric order of the Mode constants.
    // For example, Degas is the fifth mode and reads row 4, where only the Degas group and the
    // general unit are on.
    const bool shown[6][15] = {
        {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1},  // Scan
        {0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0},  // Trend
        {0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0},  // Analog
        {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0},  // Calibration
        {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0},  // Degas
        {0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0},  // He leak
    };
    for (int mode = ModeScan; mode <= ModeHeLeak; ++mode) {
        EditorRun run;
        auto rec = sampleRecord(mode);
        run.make(*rec, 0);
        run.run([&](CDlgRcpEdit& d) {
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(d.IsDlgItemVisible(probe[i]), shown[mode - 1][i]) << "mode " << mode << " id " << probe[i];
            // Never a TP From Host radio without the PLC or CC-Link switch.
            EXPECT_FALSE(d.IsDlgItemVisible(1234));
            EXPECT_FALSE(d.IsDlgItemVisible(1235));
            // Linearity only with a TVL head and the switch.
            EXPECT_FALSE(d.IsDlgItemVisible(1557));
            return IDCANCEL;
        });
    }
}

// The opposite of the defaults checked in GroupsShownByMode: each switch is turned on, and the
// controls that depend on it appear or go.
TEST(RecipeEditorDialog, SwitchesAddLinearityHostRadiosAndHideAlarmGroups) {
    EditorRun run;
    run.ctx.linearityFlag = 1;
    run.ctx.plcFlag = 1;
    run.ctx.gasAlarmDisable = 1;
    run.ctx.inspectionFlag = 1;
    auto rec = sampleRecord(ModeScan);
    // The last argument is the head. Linearity needs head 1 as well as linearityFlag, so leaving
    // the argument out would hide 1557 again.
    run.make(*rec, 0, 1);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_TRUE(d.IsDlgItemVisible(1557));
        EXPECT_TRUE(d.IsDlgItemVisible(1234));
        EXPECT_FALSE(d.IsDlgItemVisible(1251));
        EXPECT_TRUE(d.IsDlgItemVisible(1254));
        // The mode is changed in the open dialog, so the groups have to be worked out anew. 1557
        // goes although its switch and head are unchanged, which shows that the mode counts too.
        d.OnModeDegas();
        EXPECT_TRUE(d.IsDlgItemVisible(1236)) << "FF with the inspection switch";
        EXPECT_FALSE(d.IsDlgItemVisible(1557));
        return IDCANCEL;
    });
}

// A record can hold a mode that its sensor type does not offer. The editor then falls back to Scan
// when it opens, instead of showing a page whose radio button is disabled.
TEST(RecipeEditorDialog, SensorTypeWithoutCalibrationOpensInScan) {
    EditorRun run;
    auto rec = sampleRecord(ModeCalibration);
    rec->sensorType = 2;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        // Values().modeIndex uses the Edit constants, counted from 0, while the record's mode uses
        // the Mode constants. The two must not be mixed.
        EXPECT_EQ(d.Values().modeIndex, EditScan);
        EXPECT_EQ(d.IsDlgButtonChecked(1026), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(1065), 0);
        EXPECT_FALSE(d.IsDlgItemEnabled(1065));
        EXPECT_FALSE(d.IsDlgItemEnabled(1066));
        EXPECT_FALSE(d.IsDlgItemVisible(1149)) << "no gauge: no T.P.";
        return IDCANCEL;
    });
}

// For a type with a fixed voltage the stored 40 is ignored and 70 is shown. The slider keeps its
// full range of 20 to 70, so the lock comes from disabling the controls and not from narrowing the
// range.
TEST(RecipeEditorDialog, FixedVoltageTypeLocksSliderAndSpin) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    rec->sensorType = 1;
    rec->ionizationVoltage = 40;
    run.make(*rec, 0, 2);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.GetDlgItemText(1033), "70");
        EXPECT_FALSE(d.IsDlgItemEnabled(1032));
        EXPECT_FALSE(d.IsDlgItemEnabled(1034));
        int lo = 0, hi = 0;
        d.GetRange(1032, lo, hi);
        EXPECT_EQ(lo, 20);
        EXPECT_EQ(hi, 70);
        return IDCANCEL;
    });
}

// Each case types one bad value and presses OK. The editor must show a single box, put the focus
// on the field at fault and stay open.
TEST(RecipeEditorDialog, ChecksShowTheirTextWithCaptionAndFocus) {
    struct Case { int mode; int id; const char* typed; const char* message; };
    // Most values lie just past a limit. The same 0.5 that Scan refuses is the lower limit in
    // Trend, so the two sampling intervals have separate ranges; Trend is tested at its upper end
    // with 1000.1.
    const Case cases[] = {
        {ModeScan, 1035, "95", "Please set the small value than the last mass to the first mass."},
        {ModeScan, 1038, "101", "Please set the value of 100 or less to the last mass."},
        {ModeAnalog, 1068, "0", "Please set the value of 1 or more to the first mass."},
        {ModeScan, 1203, "0.5", "Please set the Sampling interval within the range of 1-1000 seconds."},
        {ModeTrend, 1205, "1000.1", "Please set the Sampling interval within the range of 0.5-1000 seconds."},
        {ModeScan, 1033, "71", "It is outside the range where the ionization voltage can be set."},
        {ModeCalibration, 1179, "2e-5", "Please enter a number between 1.0e-014 and 1.0e-005. "},
        {ModeCalibration, 1181, "0", "Please set the value of 1 or more to the calibration mass number."},
    };
    for (const auto& c : cases) {
        EditorRun run;
        auto rec = sampleRecord(c.mode);
        run.make(*rec, 0);
        run.run([&](CDlgRcpEdit& d) {
            d.SetDlgItemText(c.id, c.typed);
            uitest::click(&d, 1);
            EXPECT_EQ(d.GetFocusId(), c.id) << c.message;
            return IDCANCEL;
        });
        // The OK click was refused, so the run ended through the callback's IDCANCEL.
        EXPECT_EQ(run.result, 2);
        const auto boxes = run.boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Recipe edit");
    }
}

// These limits are enforced while the fields are read into variables, which gives the general
// wording instead of the editor's own texts. The numbers sit one step outside each range: 0 and
// 101 for 1-100, 60 for 0-59, 5 and 61 for 6-60.
TEST(RecipeEditorDialog, ExchangeRangesUseTheFrameworkMessages) {
    struct Case { int mode; int id; const char* typed; const char* message; };
    const Case cases[] = {
        {ModeDegas, 1185, "0", "Enter an integer between 1 and 100."},
        {ModeDegas, 1185, "101", "Enter an integer between 1 and 100."},
        {ModeDegas, 1189, "60", "Enter an integer between 0 and 59."},
        {ModeDegas, 1093, "5", "Enter an integer between 6 and 60."},
        {ModeDegas, 1093, "61", "Enter an integer between 6 and 60."},
        {ModeScan, 1206, "100", "Enter an integer between 0 and 99."},
        // 14 characters of three bytes each: 42 stored bytes.
        {ModeScan, 1025, "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82"
                         "\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82",
         "Enter no more than 40 characters."},
    };
    for (const auto& c : cases) {
        EditorRun run;
        run.ctx.inspectionFlag = 1;  // Number of send is shown
        auto rec = sampleRecord(c.mode);
        rec->degasMode = 2;          // and enabled with FF
        run.make(*rec, 0);
        run.run([&](CDlgRcpEdit& d) {
            d.SetDlgItemText(c.id, c.typed);
            uitest::click(&d, 1);
            EXPECT_EQ(d.GetFocusId(), c.id);
            return IDCANCEL;
        });
        const auto boxes = run.boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.typed;
        EXPECT_EQ(boxes[0].text, c.message);
    }
}

// With two unreadable fields, the one that is exchanged first gets the message and the focus. Here
// that is channel 10, so the order of exchange is not the order of the channel numbers.
TEST(RecipeEditorDialog, TwoFaultsReportTheFirstInExchangeOrder) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    // Index 9 is channel 10. It is switched on so that its mass field takes part in the exchange.
    rec->channelOn[9] = 1;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetDlgItemText(massId(2), "x");
        d.SetDlgItemText(massId(10), "y");
        uitest::click(&d, 1);
        EXPECT_EQ(d.GetFocusId(), massId(10));
        return IDCANCEL;
    });
    const auto boxes = run.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Enter an integer.");
}

// At power 58 the stored 0 h 59 min is one minute short of the minimum of 1 h 0 min. OK is
// refused, but the minimum is written into the values, so the operator can simply press OK again.
TEST(RecipeEditorDialog, DegasMinimumIsShownAndPutIntoTheFields) {
    EditorRun run;
    auto rec = sampleRecord(ModeDegas);
    rec->degasMode = 0;
    rec->degasMaxPower = 58;
    rec->degasHours = 0;
    rec->degasMinutes = 59;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        uitest::click(&d, 1);
        // Read after the click and before the dialog ends, to see what the refused OK left behind.
        EXPECT_EQ(d.Values().degasHours, 1);
        EXPECT_EQ(d.Values().degasMinutes, 0);
        return IDCANCEL;
    });
    ASSERT_EQ(run.boxes().size(), 1u);
    EXPECT_EQ(run.boxes()[0].text, "Please set the Degassing time at 1 hours and 0 minutes or more.");
}

// Sorting orders the switched-on channels by mass and takes their alarm rows along in the three
// alarm sets. Masses 44, 18, 28 become 18, 28, 44. Channel 4 is off and stays in its place,
// although its mass 2 is the lowest.
TEST(RecipeEditorDialog, TrendSortMovesChannelsAndTheirRows) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    rec->sortChannels = 1;
    const int masses[] = {44, 18, 28, 2};
    // The other channels get masses from 60 up, all different, so none of them can be taken for
    // one of the four under test.
    for (int i = 0; i < 20; ++i) rec->channelOn[i] = 0, rec->channelMass[i] = static_cast<std::int16_t>(60 + i);
    for (int i = 0; i < 4; ++i) rec->channelMass[i] = static_cast<std::int16_t>(masses[i]);
    rec->channelOn[0] = rec->channelOn[1] = rec->channelOn[2] = 1;
    // Row n belongs to channel n, counted from 1. The values tell both the set and the original
    // row: 13 can only be row 3 of the idle set.
    for (int row = 1; row <= 4; ++row) {
        rec->singleAlarmSet.threshold[row][0][0] = float(row);
        rec->idleAlarmSet.threshold[row][0][0] = float(10 + row);
        rec->processAlarmSet.threshold[row][0][0] = float(20 + row);
    }
    // The ratio rows follow no channel, so the sort must leave them where they are.
    const float ratioRow = rec->singleAlarmSet.threshold[kRatio1Row][0][0];
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit&) { return IDOK; });
    ASSERT_EQ(run.result, 1);
    auto out = std::make_unique<RecipeRecord>();
    run.dlg->StoreAllFields(*out);
    const int want[] = {18, 28, 44, 2};
    // The row each channel came from: mass 18 was channel 2, 28 was channel 3 and 44 was channel
    // 1.
    const int wantRow[] = {2, 3, 1, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out->channelMass[i], want[i]);
        EXPECT_EQ(out->channelOn[i], i < 3 ? 1 : 0);
        EXPECT_EQ(out->singleAlarmSet.threshold[i + 1][0][0], float(wantRow[i]));
        EXPECT_EQ(out->idleAlarmSet.threshold[i + 1][0][0], float(10 + wantRow[i]));
        EXPECT_EQ(out->processAlarmSet.threshold[i + 1][0][0], float(20 + wantRow[i]));
    }
    EXPECT_EQ(out->singleAlarmSet.threshold[kRatio1Row][0][0], ratioRow);
}

// Two channels with the same mass are refused only when the sort is on and the multi-condition
// scheme is off. The loop covers the two ways past the check, and the run after it covers the
// refusal.
TEST(RecipeEditorDialog, SortOffOrMultiAlarmPassesDuplicates) {
    for (int multi : {0, 1}) {
        EditorRun run;
        run.ctx.multiAlarmFlag = multi;
        auto rec = sampleRecord(ModeTrend);
        rec->sortChannels = multi;  // Sort on only with the multi-condition scheme
        rec->channelMass[1] = rec->channelMass[4] = 28;
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit&) { return IDOK; });
        EXPECT_EQ(run.result, 1) << multi;
        EXPECT_TRUE(run.boxes().empty());
    }
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    rec->sortChannels = 1;
    // Indexes 1 and 4 are the Ch2 and Ch5 of the message.
    rec->channelMass[1] = rec->channelMass[4] = 28;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit&) { return IDOK; });
    EXPECT_EQ(run.result, 2);
    ASSERT_FALSE(run.boxes().empty());
    EXPECT_EQ(run.boxes()[0].text, "As for Ch2 and Ch5, the same mass number is set.");
}

// Opening a recipe and pressing OK must not change it. Any field that the editor rounds, resets or
// forgets to carry from load to store shows up here as a differing byte.
TEST(RecipeEditorDialog, EveryModeSavedUntouchedIsByteIdentical) {
    for (int mode = ModeScan; mode <= ModeHeLeak; ++mode) {
        EditorRun run;
        auto rec = sampleRecord(mode);
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit&) { return IDOK; });
        ASSERT_EQ(run.result, 1) << "mode " << mode << (run.boxes().empty() ? "" : run.boxes()[0].text);
        // A fresh record and not a copy of the source, so a match can only come from what
        // StoreAllFields writes.
        auto out = std::make_unique<RecipeRecord>();
        run.dlg->StoreAllFields(*out);
        // Compared byte by byte instead of with memcmp so that a failure names the offset, which
        // leads to the field.
        for (std::size_t i = 0; i < sizeof(RecipeRecord); ++i)
            ASSERT_EQ(rec->bytes()[i], out->bytes()[i]) << "mode " << mode << " byte " << i;
    }
}

// With end mode 0 the stored minutes must come back as they were, although the recipe does not end
// by them. The member pointers let the same steps run on the Scan pair and the Trend pair.
TEST(RecipeEditorDialog, ContinuousRecipeSavedUntouchedKeepsItsEndMinutes) {
    struct Case { int mode; std::int32_t RecipeRecord::*endMode; std::int32_t RecipeRecord::*endMinutes; } const cases[] = {
        {ModeScan, &RecipeRecord::scanEndMode, &RecipeRecord::scanEndMinutes},
        {ModeTrend, &RecipeRecord::trendEndMode, &RecipeRecord::trendEndMinutes},
    };
    for (const auto& c : cases) {
        EditorRun run;
        auto rec = sampleRecord(c.mode);
        (*rec).*c.endMode = 0;
        (*rec).*c.endMinutes = 90;
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit&) { return IDOK; });
        ASSERT_EQ(run.result, 1) << c.mode;
        auto out = std::make_unique<RecipeRecord>(*rec);
        run.dlg->StoreAllFields(*out);
        EXPECT_EQ((*out).*c.endMode, 0) << c.mode;
        EXPECT_EQ((*out).*c.endMinutes, 90) << c.mode;
    }
}

// A combo box search by prefix would find "40" first when looking for 4. The lists therefore have
// to be matched on the whole number: mass 4 is the second entry, index 1.
TEST(RecipeEditorDialog, RatioListSelectsTheStoredMassNotAnEntryStartingWithIt) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    rec->channelMass[0] = 40;
    rec->channelMass[1] = 4;
    rec->ratio1Numerator = 4;
    rec->ratio1Denominator = 41;  // absent: no selection
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.GetCurSel(1595), 1);
        EXPECT_EQ(d.GetLBText(1595, 1), "4");
        // A stored mass that no channel has leaves the list without a selection instead of falling
        // back to some entry.
        EXPECT_EQ(d.GetCurSel(1596), -1);
        // TP is the last entry, after the channel masses, so its index moves with the number of
        // channels in the list.
        EXPECT_EQ(d.GetLBText(1596, d.GetCount(1596) - 1), "TP");
        return IDCANCEL;
    });
}

// The ratio lists hold the masses of the checked channels, and unchecking one rebuilds them. The
// selected mass goes with channel 5, so the list is left with no selection, and no box is shown.
TEST(RecipeEditorDialog, UncheckingAChannelRemovesItsMassFromTheRatioLists) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    rec->ratio1Numerator = rec->channelMass[4];
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.GetCurSel(1595), 4);
        uitest::click(&d, checkId(5));
        EXPECT_FALSE(d.IsDlgItemEnabled(massId(5)));
        EXPECT_EQ(d.GetCurSel(1595), -1);
        EXPECT_EQ(d.GetCount(1595), 5);  // four channels and TP
        return IDCANCEL;
    });
    EXPECT_TRUE(run.boxes().empty());
}

// Trend and He leak share the same controls on screen, but each keeps its own contents. Changing
// mode has to put away the fields of the mode being left before it fills in those of the new one;
// otherwise 77 would be lost or turn up in He leak.
TEST(RecipeEditorDialog, TrendAndHeLeakKeepTheirOwnChannels) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetDlgItemText(massId(2), "77");
        // Changes the working copy directly, as a Setting dialog would, to show that alarm rows
        // are kept per mode along with the fields.
        d.Working().idleAlarmSet.threshold[2][0][0] = 123.f;
        d.OnModeHeLeak();
        EXPECT_EQ(d.GetDlgItemText(massId(1)), "4");
        EXPECT_EQ(d.IsDlgButtonChecked(checkId(1)), 1);
        EXPECT_EQ(d.GetDlgItemText(massId(2)), "100");
        EXPECT_EQ(d.IsDlgButtonChecked(checkId(2)), 0);
        // He leak always measures mass 4 on channel 1, so its check box is on and cannot be
        // cleared.
        EXPECT_FALSE(d.IsDlgItemEnabled(checkId(1)));
        EXPECT_TRUE(d.IsDlgItemEnabled(1223)) << "He leak offers Confirmation as Trend does";
        uitest::click(&d, 1249);  // Pressure warning off in He leak
        d.OnModeTrend();
        EXPECT_EQ(d.GetDlgItemText(massId(2)), "77");
        // The threshold was never saved to a recipe; it survives only because the mode change kept
        // it.
        EXPECT_EQ(d.Working().idleAlarmSet.threshold[2][0][0], 123.f);
        EXPECT_EQ(d.IsDlgButtonChecked(1249), 1);
        d.OnModeHeLeak();
        EXPECT_EQ(d.IsDlgButtonChecked(1249), 0);
        return IDCANCEL;
    });
}

// Analog does not offer the choice at 1223. A recipe that was stored with dataSave 1 is shown with
// 1222 selected instead, so that a disabled button is not left as the choice.
TEST(RecipeEditorDialog, AnalogTurnsConfirmationIntoAutoSave) {
    EditorRun run;
    auto rec = sampleRecord(ModeAnalog);
    rec->dataSave = 1;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(1222), 1);
        EXPECT_FALSE(d.IsDlgItemEnabled(1223));
        return IDCANCEL;
    });
}

// While the baseline is held, channel 20 belongs to the background mass: it shows
// backgroundMassNo, is checked and cannot be cleared. The hold is set up here by the two context
// values, the Trend pressure unit and head 1.
TEST(RecipeEditorDialog, BaselineHoldsChannel20InTrendWithPressure) {
    EditorRun run;
    run.ctx.backgroundMassNo = 40;
    run.ctx.baseLineTvl = 1;
    auto rec = sampleRecord(ModeTrend);
    rec->trendYAxisUnit = 1;
    run.make(*rec, 0, 1);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_TRUE(d.BaselineHold());
        EXPECT_EQ(d.GetDlgItemText(massId(20)), "40");
        EXPECT_EQ(d.IsDlgButtonChecked(checkId(20)), 1);
        EXPECT_FALSE(d.IsDlgItemEnabled(checkId(20)));
        // Changing the unit ends the hold at once, without reopening the editor, and gives the
        // check box back to the operator.
        uitest::click(&d, 1053);  // [A] releases it
        EXPECT_FALSE(d.BaselineHold());
        EXPECT_TRUE(d.IsDlgItemEnabled(checkId(20)));
        return IDCANCEL;
    });
}

// Ratio 1 shuts out Analog 1, and Analog 2 shuts out Ratio 2. The test takes one pair in each
// direction.
TEST(RecipeEditorDialog, RatioAndAnalogExcludeEachOther) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(1600), 1);
        EXPECT_FALSE(d.IsDlgItemEnabled(1150));
        uitest::click(&d, 1057);  // pressure unit
        // Asked again because a change of unit sets the enabled state of the controls anew; it
        // must not undo the lock that Ratio 1 holds.
        EXPECT_FALSE(d.IsDlgItemEnabled(1150));
        uitest::click(&d, 1151);  // Analog ch2 on: Ratio2 off and locked
        EXPECT_EQ(d.IsDlgButtonChecked(1601), 0);
        EXPECT_FALSE(d.IsDlgItemEnabled(1601));
        return IDCANCEL;
    });
}

// The sample's sensor type has no SEM gain. A stored method 1 is therefore shown as the reference
// gas method, and OK writes 0: this is a case where saving untouched does change the record.
TEST(RecipeEditorDialog, TypeWithoutSemGainStoresReferenceGasMethod) {
    EditorRun run;
    auto rec = sampleRecord(ModeCalibration);
    rec->calibrationMethod = 1;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(1762), 1);
        EXPECT_FALSE(d.IsDlgItemVisible(1765));
        return IDOK;
    });
    auto out = std::make_unique<RecipeRecord>();
    run.dlg->StoreAllFields(*out);
    EXPECT_EQ(out->calibrationMethod, 0);
}

// The same fault is tried with both buttons. OK checks the calculation against the scan range and
// stays open, so the run ends with 2; Apply closes with 3.
TEST(RecipeEditorDialog, CalculatedValueOutsideTheScanRangeStopsOkButNotApply) {
    for (int button : {1, 1029}) {
        EditorRun run;
        auto rec = sampleRecord(ModeScan);
        rec->calcDefinitions[3].defined = 1;
        // The other operands are cleared so that 95 is the one value that can lie outside the scan
        // range.
        for (int& op : rec->calcDefinitions[3].operand) op = 0;
        rec->calcDefinitions[3].operand[1] = 95;
        run.make(*rec, 0);
        run.run([button](CDlgRcpEdit& d) {
            uitest::click(&d, button);
            return IDCANCEL;
        });
        if (button == 1) {
            EXPECT_EQ(run.result, 2);
            ASSERT_EQ(run.boxes().size(), 1u);
            EXPECT_EQ(run.boxes()[0].text, "Calcuration Setting [Define] is Abnormal.");
        } else {
            EXPECT_EQ(run.result, 3);
        }
    }
}

// In mode 3 the fields are locked but the settings can still be opened. Button 1 ends with 3 as in
// the other Apply modes, so viewing a recipe does not prevent setting it.
TEST(RecipeEditorDialog, ViewOnlyDisablesEditing) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    run.make(*rec, 3);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_FALSE(d.IsDlgItemEnabled(checkId(1)));
        EXPECT_FALSE(d.IsDlgItemEnabled(1032));
        EXPECT_FALSE(d.IsDlgItemEnabled(1026));
        EXPECT_TRUE(d.IsDlgItemEnabled(1027));
        EXPECT_TRUE(d.IsDlgItemEnabled(1250)) << "settings can be looked at";
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    EXPECT_EQ(run.result, 3);
}

// --- Setting buttons -------------------------------------------------------

TEST(RecipeEditorSettings, DialogByMultiAlarmFlagAndMode) {
    struct Case { int multi, mode; RecordingDialogs::Kind kind; };
    const Case cases[] = {
        {1, ModeTrend, RecordingDialogs::Conditions},
        {1, ModeHeLeak, RecordingDialogs::Single},
        {0, ModeTrend, RecordingDialogs::Single},
        {0, ModeHeLeak, RecordingDialogs::Single},
        {0, ModeScan, RecordingDialogs::Scan},
        {1, ModeScan, RecordingDialogs::Scan},
    };
    for (const auto& c : cases) {
        EditorRun run;
        run.ctx.multiAlarmFlag = c.multi;
        auto rec = sampleRecord(c.mode);
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit& d) {
            uitest::click(&d, 1250);
            return IDCANCEL;
        });
        ASSERT_EQ(run.fake.calls.size(), 1u);
        EXPECT_EQ(run.fake.calls[0], c.kind) << c.multi << " " << c.mode;
    }
}

// The request is built from the editor as it stands, and the answer goes to the working copy only
// when the dialog ends with OK. Both answers are run with the same edits, so the cancelled run
// shows that nothing leaks through.
TEST(RecipeEditorSettings, SingleSetGetsRowFlagsMassesAndCopiesBackOnlyOnOk) {
    for (bool ok : {true, false}) {
        EditorRun run;
        run.fake.answerOk = ok;
        run.fake.editSingle = [](SingleSetRequest& r) {
            r.set.threshold[4][1][2] = 9.5f;
            r.judgmentCount = 42;
            r.hostGate = 0;
        };
        auto rec = sampleRecord(ModeTrend);
        rec->trendYAxisUnit = 1;
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit& d) {
            uitest::click(&d, checkId(4));  // channel 4 off
            uitest::click(&d, 1250);
            return IDCANCEL;
        });
        const auto& in = run.fake.lastSingle;
        EXPECT_EQ(in.quantity, 1);
        // The request counts channels from 0 while the alarm sets count them from 1: channel 4 is
        // rowFlags[3] here but threshold row 4 above. The ratio rows follow the 20 channels, so
        // Ratio 1 is index 20.
        EXPECT_EQ(in.rowFlags[3], 0);
        EXPECT_EQ(in.rowFlags[0], 1);
        EXPECT_EQ(in.rowFlags[20], 1) << "Ratio1";
        EXPECT_EQ(in.masses[3], rec->channelMass[3]);
        EXPECT_EQ(in.modeIndex, EditTrend);
        EXPECT_EQ(in.dvCloseOnly, 1);
        // The working copy is checked, not a stored recipe: the callback ended the editor with
        // Cancel after the Setting dialog had already been answered.
        const RecipeRecord& w = run.dlg->Working();
        EXPECT_EQ(w.singleAlarmSet.threshold[4][1][2], ok ? 9.5f : rec->singleAlarmSet.threshold[4][1][2]);
        EXPECT_EQ(w.judgmentCount, ok ? 42 : rec->judgmentCount);
        // A value that the fake did not touch has to stay the same after the copy back.
        EXPECT_EQ(w.singleAlarmSet.threshold[0][0][0], rec->singleAlarmSet.threshold[0][0][0]);
    }
}

// The rows in use come from the mass fields as typed, before anything is saved. In Scan the index
// is the mass itself and both ends belong to the range: with 10 to 50, row 10 and row 50 are on, 9
// and 51 are off.
TEST(RecipeEditorSettings, ScanRowsFollowTheRangeInTheEditor) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetDlgItemText(1035, "10");
        d.SetDlgItemText(1038, "50");
        uitest::click(&d, 1250);
        return IDCANCEL;
    });
    const auto& in = run.fake.lastScan;
    EXPECT_EQ(in.rowFlags[9], 0);
    EXPECT_EQ(in.rowFlags[10], 1);
    EXPECT_EQ(in.rowFlags[50], 1);
    EXPECT_EQ(in.rowFlags[51], 0);
    // The mass table is filled beyond the sensor type's maximum of 100; rowFlags tell which rows
    // count.
    EXPECT_EQ(in.masses[300], 300);
    EXPECT_EQ(in.maxMass, 100);
}

// The held channel 20 is checked on screen, yet the alarm dialog must see it as not in use,
// because it serves the baseline. Index 19 is channel 20.
TEST(RecipeEditorSettings, BaselineChannelGoesAsNotInUse) {
    EditorRun run;
    run.ctx.backgroundMassNo = 40;
    run.ctx.baseLineTvl = 1;
    auto rec = sampleRecord(ModeTrend);
    rec->trendYAxisUnit = 1;
    run.make(*rec, 0, 1);
    run.run([](CDlgRcpEdit& d) {
        uitest::click(&d, 1250);
        return IDCANCEL;
    });
    EXPECT_EQ(run.fake.lastSingle.rowFlags[19], 0);
}

// The three fakes each change something in their request. If the editor copied any of it back in a
// view-only mode, the comparison of the whole working record at the end would find it.
TEST(RecipeEditorSettings, ViewOnlyPassesViewOnlyAndCopiesNothingBack) {
    EditorRun run;
    // Inverting the stored flag gives a different value whatever the sample holds.
    run.fake.editGas = [](GasAlarmRequest& r) { r.active[0] = !r.active[0]; };
    run.fake.editCalc = [](CalculationRequest& r) { r.andAlarms[0].defined = 77; };
    run.fake.editScan = [](ScanSetRequest& r) { r.set.threshold[5][0][0] = 3.f; };
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 1);
    run.run([](CDlgRcpEdit& d) {
        uitest::click(&d, 1253);
        uitest::click(&d, 1256);
        uitest::click(&d, 1250);
        return IDCANCEL;
    });
    ASSERT_EQ(run.fake.calls.size(), 3u);
    EXPECT_TRUE(run.fake.lastGas.viewOnly);
    EXPECT_TRUE(run.fake.lastCalc->viewOnly);
    EXPECT_TRUE(run.fake.lastScan.viewOnly);
    EXPECT_EQ(std::memcmp(&run.dlg->Working(), rec.get(), sizeof(RecipeRecord)), 0);
}

// Checks both directions: the gas names and the typed last mass of 80 go out in the requests, and
// the edited values with their judgment counts come back into the working copy.
TEST(RecipeEditorSettings, GasAndCalculationCopyBackOnOk) {
    EditorRun run;
    run.ctx.gasNames[0] = "Air";
    run.fake.editGas = [](GasAlarmRequest& r) { r.active[3] = 5; r.judgmentCount = 9; };
    run.fake.editCalc = [](CalculationRequest& r) { r.calc[2].upperLimit = 2.5f; r.andJudgmentCount = 4; };
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetDlgItemText(1038, "80");
        uitest::click(&d, 1253);
        uitest::click(&d, 1256);
        return IDCANCEL;
    });
    EXPECT_EQ(run.fake.lastGas.names[0], "Air");
    EXPECT_EQ(run.fake.lastCalc->scanLast, 80);
    EXPECT_TRUE(run.fake.lastCalc->totalPressureChecked);
    const RecipeRecord& w = run.dlg->Working();
    EXPECT_EQ(w.gasActive[3], 5);
    EXPECT_EQ(w.gasAlarmJudgmentCount, 9);
    EXPECT_EQ(w.calcDefinitions[2].upperLimit, 2.5f);
    EXPECT_EQ(w.andAlarmJudgmentCount, 4);
}

// Uses the PendingSettingDialogs class in place of the recording fake, so the dialog and its
// backend are set up by hand. Pressing the three Setting buttons must leave the working record as
// it was loaded.
TEST(RecipeEditorSettings, PendingDialogsChangeNothing) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    RecipeEditorContext ctx;
    ctx.sensorTypes = sensorTypes();
    PendingSettingDialogs pending;
    CDlgRcpEdit d(ctx, pending);
    auto rec = sampleRecord(ModeScan);
    d.LoadRecipe(*rec);
    // Queued before DoModal, because DoModal does not return until the dialog has been answered.
    prompts.PushDialogAction([&d](QDialog&) {
        uitest::click(&d, 1250);
        uitest::click(&d, 1253);
        uitest::click(&d, 1256);
        return IDCANCEL;
    });
    d.DoModal();
    EXPECT_EQ(std::memcmp(&d.Working(), rec.get(), sizeof(RecipeRecord)), 0);
    // The backend is a local object, so it must be taken out before it goes out of scope.
    plat::ui::SetPromptBackend(nullptr);
}

namespace {

// A box that takes the focus as a real one does: the focused control reports
// its focus loss while the box is up.
class FocusTakingBoxes final : public plat::ui::PromptBackend {
public:
    explicit FocusTakingBoxes(plat::ui::ScriptedBackend& inner) : inner_(inner) {}
    // Null until the test has made its dialog; until then a box is recorded without any loss of
    // focus.
    CDlgRcpEdit* dlg = nullptr;
    std::vector<std::string> shown;
    int ShowBox(const plat::ui::BoxRequest& r) override {
        shown.push_back(r.text);
        // Sent from inside ShowBox, while the first box counts as open. If the handler for the
        // lost focus shows a message of its own, ShowBox is entered again and shown gets a second
        // entry.
        if (dlg && dlg->GetFocusId() != 0) dlg->Notify(dlg->GetFocusId(), plat::ui::Notification::KillFocus);
        return IDOK;
    }
    // Dialog answers still go to the run's scripted backend, which holds the callback that works
    // the editor.
    std::optional<int> AnswerDialog(QDialog& d, int id) override { return inner_.AnswerDialog(d, id); }
    plat::ui::ChooserResult Choose(const plat::ui::ChooserRequest& r) override { return inner_.Choose(r); }
    bool CtrlHeld() override { return false; }

private:
    plat::ui::ScriptedBackend& inner_;
};

}  // namespace

// Pressing OK fails the voltage check, and the box that reports it takes the focus from a field
// that may check itself on leaving. Only the first message may appear, whether the focus was in
// the faulty field 1033 or in 1025.
TEST(RecipeEditorDialog, OneActionShowsAtMostOneMessage) {
    for (int field : {1033, 1025}) {
        EditorRun run;
        FocusTakingBoxes boxes(run.prompts);
        plat::ui::SetPromptBackend(&boxes);
        auto rec = sampleRecord(ModeTrend);
        run.make(*rec, 0);
        // Can be set only now, since make creates the dialog.
        boxes.dlg = run.dlg.get();
        run.run([field](CDlgRcpEdit& d) {
            d.SetDlgItemText(1033, "99");  // outside the type's voltage range
            d.GotoDlgCtrl(field);
            uitest::click(&d, 1);          // the check fails and its box takes the focus
            return IDCANCEL;
        });
        ASSERT_EQ(boxes.shown.size(), 1u) << field;
        EXPECT_EQ(boxes.shown[0], "It is outside the range where the ionization voltage can be set.");
        // boxes is destroyed before run, so the run's own backend is put back first.
        plat::ui::SetPromptBackend(&run.prompts);
    }
}

// How a stored mass outside the sensor type's limits is treated on opening. Scan lowers 150 to 100
// and says so, Analog lowers it silently, and a first mass that is too small is reported while the
// field stays open for correction.
TEST(RecipeEditorDialog, LastMassAboveTheTypesMaximumIsLowered) {
    {
        EditorRun run;
        auto rec = sampleRecord(ModeScan);
        rec->scanLastMass = 150;
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit& d) {
            EXPECT_EQ(d.GetDlgItemText(1038), "100");
            return IDCANCEL;
        });
        ASSERT_EQ(run.boxes().size(), 1u);
        EXPECT_EQ(run.boxes()[0].text, "Please set the value of 100 or less to the last mass.");
    }
    {
        EditorRun run;
        auto rec = sampleRecord(ModeAnalog);
        rec->analogLastMass = 150;
        run.make(*rec, 0);
        run.run([](CDlgRcpEdit& d) {
            EXPECT_EQ(d.GetDlgItemText(1071), "100");
            return IDCANCEL;
        });
        EXPECT_TRUE(run.boxes().empty());
    }
    {
        EditorRun run;  // first mass below the type's minimum: reported, editor usable
        auto rec = sampleRecord(ModeScan);
        rec->sensorType = 1;
        rec->scanFirstMass = 1;
        // Type 1 starts at mass 2, so the stored first mass of 1 is one too low.
        run.make(*rec, 0, 2);
        run.run([](CDlgRcpEdit& d) {
            EXPECT_TRUE(d.IsDlgItemEnabled(1035));
            return IDCANCEL;
        });
        ASSERT_FALSE(run.boxes().empty());
        EXPECT_EQ(run.boxes()[0].text, "Please set the value of 2 or more to the first mass. ");
    }
}

// Leaving the field corrects a voltage that is too high: 99 becomes 70 and the slider follows. OK
// treats a bad value that is still in the field differently; it refuses it with a message, as the
// 71 in the check cases shows.
TEST(RecipeEditorDialog, LeavingTheVoltageFieldClampsItAndMovesTheSlider) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetDlgItemText(1033, "99");
        // Setting the text does not move the focus, so the loss of focus that starts the
        // correction is sent by hand.
        d.Notify(1033, plat::ui::Notification::KillFocus);
        EXPECT_EQ(d.GetDlgItemText(1033), "70");
        EXPECT_EQ(d.GetPos(1032), 70);
        return IDCANCEL;
    });
}

// The spin control can reach 95 by itself. The limit is applied when the Scroll notification is
// handled, which puts the position back to 90.
TEST(RecipeEditorDialog, FirstMassSpinNeverPassesTheLastMass) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    rec->scanFirstMass = 90;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        d.SetPos(1037, 95);
        d.Notify(1037, plat::ui::Notification::Scroll);
        EXPECT_EQ(d.GetPos(1037), 90);
        return IDCANCEL;
    });
}

// Choosing a reference switches its source on and locks it, so that the operator cannot turn off
// what the reference depends on. Choosing 1169 unlocks the source again.
TEST(RecipeEditorDialog, ReferenceRadiosHoldTheirSource) {
    struct Case { int radio; int held; };
    const Case cases[] = {{1170, 1149}, {1171, 1150}, {1172, 1151}};
    for (const auto& c : cases) {
        EditorRun run;
        auto rec = sampleRecord(ModeScan);
        // The references need a unit other than [A]; with [A] the radios are locked, as the last
        // step shows.
        rec->yAxisUnit = 1;
        // Analog 1 starts off, so its check mark further down can only come from the radio button.
        rec->analog1On = 0;
        run.make(*rec, 0);
        run.run([&](CDlgRcpEdit& d) {
            EXPECT_TRUE(d.IsDlgItemEnabled(c.radio));
            uitest::click(&d, c.radio);
            EXPECT_EQ(d.IsDlgButtonChecked(c.held), 1);
            EXPECT_FALSE(d.IsDlgItemEnabled(c.held));
            uitest::click(&d, 1169);
            EXPECT_TRUE(d.IsDlgItemEnabled(c.held));
            uitest::click(&d, 1044);  // [A]: references locked
            EXPECT_FALSE(d.IsDlgItemEnabled(1169));
            return IDCANCEL;
        });
    }
}

// TP has no mass number, so the ratio stores 1000 in its place. Code that reads ratioMass must
// look for this value before it takes the number as a mass.
TEST(RecipeEditorDialog, ChoosingTpInARatioListStores1000) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        const int tp = d.GetCount(1595) - 1;
        uitest::chooseItem(&d, 1595, tp);
        d.Notify(1595, plat::ui::Notification::SelEndOk);
        EXPECT_EQ(d.Values().ratioMass[0], 1000);
        return IDCANCEL;
    });
}

// Both types get a record with method 1. The type without SEM gain must hide the button and also
// clear it, so that a hidden choice does not stay selected.
TEST(RecipeEditorDialog, SemGainPartOnlyForItsSensorTypes) {
    for (int type : {0, 1}) {
        EditorRun run;
        auto rec = sampleRecord(ModeCalibration);
        rec->sensorType = static_cast<std::uint8_t>(type);
        rec->calibrationMethod = 1;
        run.make(*rec, 0);
        run.run([type](CDlgRcpEdit& d) {
            EXPECT_EQ(d.IsDlgItemVisible(1765), type == 1);
            EXPECT_EQ(d.IsDlgButtonChecked(1765), type == 1 ? 1 : 0);
            return IDCANCEL;
        });
    }
}

// Choosing a type in the open dialog has to do the same work as loading a recipe of that type:
// modes are locked, groups hidden and the voltage range replaced, here by 30 to 90.
TEST(RecipeEditorDialog, ChoosingAnotherSensorTypeAppliesIt) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_FALSE(d.IsDlgItemVisible(1173));
        uitest::chooseItem(&d, 1174, 2);  // no calibration, gauge or degas
        EXPECT_EQ(d.Values().sensorTypeIndex, 2);
        EXPECT_FALSE(d.IsDlgItemEnabled(1065));
        EXPECT_FALSE(d.IsDlgItemVisible(1149));
        // The T.P. box is cleared as well as hidden, because the new type has no gauge to measure
        // it.
        EXPECT_EQ(d.IsDlgButtonChecked(1149), 0);
        int lo = 0, hi = 0;
        d.GetRange(1032, lo, hi);
        EXPECT_EQ(lo, 30);
        EXPECT_EQ(hi, 90);
        return IDCANCEL;
    });
}

TEST(RecipeEditorDialog, FixedSensorShowsTheTypeName) {
    EditorRun run;
    auto rec = sampleRecord(ModeScan);
    auto& d0 = run.make(*rec, 0);
    // Set after make and before run, because the choice between the list and the fixed name is
    // made when the dialog opens.
    d0.m_bSensorFixed = 1;
    run.run([](CDlgRcpEdit& d) {
        EXPECT_FALSE(d.IsDlgItemVisible(1174));
        EXPECT_EQ(d.GetDlgItemText(1173), "TVL083");
        return IDCANCEL;
    });
}

// The unit of an active document goes before the program's own unit: in the last case the program
// is set to 0 (Pa), but the document's 1 makes the labels Torr. The & in the radio captions marks
// the access key and does not appear in the plain label.
TEST(RecipeEditorDialog, PressureLabelsFollowTheActiveDocumentOrTheProgramUnit) {
    struct Case { int programUnit; int docUnit; bool withDoc; const char* radio; const char* label; };
    const Case cases[] = {{0, 0, false, "[&Pa]", "Pa"}, {1, 0, false, "[&Torr]", "Torr"},
                          {2, 0, false, "[&mbar]", "mbar"}, {0, 1, true, "[&Torr]", "Torr"}};
    for (const auto& c : cases) {
        EditorRun run;
        ActiveDocumentInfo doc;
        doc.pressureUnit = c.docUnit;
        run.ctx.pressUnit = c.programUnit;
        run.ctx.activeDocument = c.withDoc ? &doc : nullptr;
        auto rec = sampleRecord(ModeScan);
        run.make(*rec, 0);
        run.run([&](CDlgRcpEdit& d) {
            EXPECT_EQ(d.GetDlgItemText(1043), c.radio);
            EXPECT_EQ(d.GetDlgItemText(1057), c.radio);
            EXPECT_EQ(d.GetDlgItemText(1196), c.label);
            return IDCANCEL;
        });
    }
}

// The emission setting of the active document replaces the stored 40 with the maximum of 70. The
// text field 1033 is locked too, so the voltage cannot be typed either.
TEST(RecipeEditorDialog, WdzHeadWithEmissionSettingFixesTheVoltageAtTheMaximum) {
    EditorRun run;
    ActiveDocumentInfo doc;
    doc.emissionSetting = 1;
    run.ctx.activeDocument = &doc;
    auto rec = sampleRecord(ModeScan);
    rec->sensorType = 3;
    rec->ionizationVoltage = 40;
    run.make(*rec, 0, HeadWDZ);
    run.run([](CDlgRcpEdit& d) {
        EXPECT_EQ(d.GetDlgItemText(1033), "70");
        EXPECT_FALSE(d.IsDlgItemEnabled(1032));
        EXPECT_FALSE(d.IsDlgItemEnabled(1033));
        return IDCANCEL;
    });
}

// The calibration fields show three digits; a value left as shown keeps the
// digits it had, a typed one is taken as typed.
TEST(RecipeEditorDialog, CalibrationValuesKeepTheirDigitsUnlessRetyped) {
    // 1.23456e-9 is shown as 1.23e-09, so reading the text back would lose digits. The stored
    // number may be replaced only when the text has changed; the comparisons below are exact for
    // that reason.
    for (bool retype : {false, true}) {
        EditorRun run;
        auto rec = sampleRecord(ModeCalibration);
        rec->calibrationCurrent = 1.23456e-9f;
        rec->calibrationPressure = 4.56789e-3f;
        run.make(*rec, 0);
        run.run([retype](CDlgRcpEdit& d) {
            EXPECT_EQ(d.GetDlgItemText(1179), "  1.23e-09");
            if (retype) d.SetDlgItemText(1179, "2e-9");
            return IDOK;
        });
        ASSERT_EQ(run.result, 1);
        auto out = std::make_unique<RecipeRecord>();
        run.dlg->StoreAllFields(*out);
        EXPECT_EQ(out->calibrationCurrent, retype ? 2e-9f : 1.23456e-9f);
        // The pressure is left alone in both runs, so retyping the current must not make it be
        // read back from its text.
        EXPECT_EQ(out->calibrationPressure, 4.56789e-3f);
    }
}

// Damaged records open, show and close without harm.
TEST(RecipeEditorDialog, DamagedRecordsOpenAndClose) {
    // The fill bytes give extreme numbers: in a signed integer field 0xFF is -1, 0x7F a very large
    // value and 0x80 a very low one. Each has to be brought into range before it is used as an
    // index.
    for (std::uint8_t fill : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(0x7F), std::uint8_t(0x80)}) {
        // With no sensor types at all, even index 0 is out of range, so the editor cannot fall
        // back to the first type unchecked.
        for (int typeCount : {0, 11}) {
            EditorRun run;
            run.ctx.sensorTypes.resize(std::size_t(typeCount));
            auto rec = std::make_unique<RecipeRecord>();
            std::memset(rec.get(), fill, sizeof(RecipeRecord));
            run.make(*rec, 0);
            run.run([](CDlgRcpEdit& d) {
                d.OnModeTrend();
                d.OnModeHeLeak();
                d.OnModeCalibration();
                // Presses OK on whatever the damage produced. The result does not matter here,
                // only that the editor survives and its mode index stays within 0 to 5.
                uitest::click(&d, 1);
                return IDCANCEL;
            });
            const auto& v = run.dlg->Values();
            EXPECT_GE(v.modeIndex, 0);
            EXPECT_LE(v.modeIndex, 5);
        }
    }
}

// Without a checked channel there is no mass field to point at, so the focus goes to the check box
// the operator needs next.
TEST(RecipeEditorDialog, NoMeasuredChannelPutsTheFocusOnTheFirstCheckBox) {
    EditorRun run;
    auto rec = sampleRecord(ModeTrend);
    rec->sortChannels = 1;
    run.make(*rec, 0);
    run.run([](CDlgRcpEdit& d) {
        // The sample has five channels on, and unchecking them leaves none.
        for (int ch = 1; ch <= 5; ++ch) uitest::click(&d, checkId(ch));
        uitest::click(&d, 1);
        EXPECT_EQ(d.GetFocusId(), checkId(1));
        return IDCANCEL;
    });
    ASSERT_FALSE(run.boxes().empty());
    EXPECT_EQ(run.boxes().back().text, "Measurement Ch has not been selected. Please select 1Ch or more.");
}

// A recipe read by the application from the older 1,784-byte records (a file
// of 107,040 bytes) is applied by the editor as it stands: the values that
// layout lacks took their defaults when it was read, the Degas page's "Number
// of send" among them, though a Scan recipe does not show that page.
TEST(RecipeEditorDialog, ARecipeOfTheOlderRecordIsApplied) {
    auto rec = sampleRecord(ModeScan);
    // Power 50 with 30 minutes is a Degas setting that passes the editor's checks, so a refusal
    // could only come from the values filled in on reading.
    rec->degasMaxPower = 50;
    rec->degasHours = 0;
    rec->degasMinutes = 30;
    std::string image;
    // Builds the older file from 60 copies of the first 1,784 bytes of a present record: 60 x
    // 1,784 = 107,040, the size checked below.
    for (int slot = 0; slot < 60; ++slot)
        image.append(reinterpret_cast<const char*>(rec->bytes()), 1784);
    ASSERT_EQ(image.size(), 107040u);
    CVarnixMVXApp app;
    ASSERT_EQ(app.LoadRecipeImage(image, image.size()), 60);
    EditorRun run;
    run.ctx.inspectionFlag = 1;
    // The slots are equal, so slot 3 stands for any of them.
    run.make(app.Recipe(3), 0);
    run.run([](CDlgRcpEdit& d) {
        uitest::click(&d, 1);
        return IDCANCEL;  // only when the editor stayed open
    });
    EXPECT_EQ(run.result, IDOK);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(run.boxes().empty()) << run.boxes().front().text;
}
