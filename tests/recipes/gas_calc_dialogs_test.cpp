// Gas definitions, calculated values, AND alarms and gas names, driven
// through the scripted prompt backend.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/ui/prompts.h"
#include "recipes/dialogs/gas_calc_dialogs.h"
#include "resources/gas_calc_resources.h"
#include "tests/support/ui_test_util.h"

using namespace recipes;
using plat::ui::IDCANCEL;
using plat::ui::IDOK;

namespace {

// Tests the gas and calculation dialogs by filling their members, queuing an action that works the
// open controls, running DoModal and then checking the result, the members and the message boxes.
// Prompts installs the scripted backend for the length of a test, so it has to exist before
// DoModal is called, and boxes returns the texts of the message boxes in order. Where an action
// clicks control 1 and still returns IDCANCEL, a result of IDOK shows that the dialog accepted the
// click.
struct Prompts {
    plat::ui::ScriptedBackend backend;
    Prompts() { plat::ui::SetPromptBackend(&backend); }
    ~Prompts() { plat::ui::SetPromptBackend(nullptr); }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& r : backend.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.text);
        return out;
    }
};

// Maps a row on the visible page, counted from 0, to its control ids. The same ids serve every
// page, so the gas behind a row depends on m_nPage.
const res::GasRowIds& row(int r) { return res::kGasRowIds[r]; }

TEST(GasDefinitionsDialog, PagingIsHeldOnAnErrorAndSixteenCharactersPass) {
    Prompts p;
    CDlg_Gas_Define dlg;
    std::memcpy(dlg.m_table.Name[0], "N2", 2);
    dlg.m_table.MassNo[0][0] = 28;
    dlg.m_table.Percent[0][0] = 100;
    p.backend.PushDialogAction([&](QDialog&) {
        EXPECT_EQ(dlg.GetDlgItemText(row(0).name), "N2");
        EXPECT_EQ(dlg.GetDlgItemText(row(0).percent[0]), "100.0");
        EXPECT_EQ(dlg.GetDlgItemText(row(0).mass[1]), "");
        // A name of sixteen characters has to survive paging away and back as well as the final
        // OK, without losing its last character.
        dlg.SetDlgItemText(row(1).name, "ABCDEFGHIJKLMNOP");
        // One above the highest accepted mass. Page down then shows kMsgGasMass and leaves both
        // the page and the typed text alone; with 300 the same click goes through.
        dlg.SetDlgItemText(row(1).mass[0], "301");
        uitest::click(&dlg, res::ID_GAS_PAGE_DOWN);
        EXPECT_EQ(dlg.m_nPage, 0) << "the error keeps the page";
        EXPECT_EQ(dlg.GetDlgItemText(row(1).mass[0]), "301");
        dlg.SetDlgItemText(row(1).mass[0], "300");
        dlg.SetDlgItemText(row(1).percent[0], "100");
        uitest::click(&dlg, res::ID_GAS_PAGE_DOWN);
        EXPECT_EQ(dlg.m_nPage, 1);
        // The first row of page 1 is gas 9, so a page holds eight gases.
        EXPECT_EQ(dlg.GetDlgItemText(row(0).number), "9");
        uitest::click(&dlg, res::ID_GAS_PAGE_UP);
        EXPECT_EQ(dlg.GetDlgItemText(row(1).name), "ABCDEFGHIJKLMNOP");
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(p.boxes(), (std::vector<std::string>{kMsgGasMass}));
    EXPECT_EQ(gasName(dlg.m_table, 1), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(dlg.m_table.MassNo[1][0], 300);
}

TEST(GasDefinitionsDialog, RecipeVariantActiveRules) {
    Prompts p;
    CDlg_Gas_Define_ForRecipe dlg;
    std::memcpy(dlg.m_table.Name[0], "N2", 2);
    dlg.m_active[0] = 0;
    dlg.m_active[1] = 1;   // no name: cannot be active
    dlg.m_nJudgementCounts = 5;
    p.backend.PushDialogAction([&](QDialog&) {
        EXPECT_TRUE(dlg.IsDlgItemEnabled(row(0).active));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(row(1).active));
        EXPECT_EQ(dlg.IsDlgButtonChecked(row(1).active), 0);
        uitest::click(&dlg, row(0).active);
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The click turned row 0 from 0 to 1, while row 1 lost its stored 1 because it has no name.
    // The judgement count comes back unchanged.
    EXPECT_EQ(dlg.m_active[0], 1);
    EXPECT_EQ(dlg.m_active[1], 0);
    EXPECT_EQ(dlg.m_nJudgementCounts, 5);
}

TEST(GasDefinitionsDialog, ViewOnlyShowsStoredFlagsDisabledAndKeepsThem) {
    Prompts p;
    CDlg_Gas_Define_ForRecipe dlg;
    std::memcpy(dlg.m_table.Name[0], "N2", 2);
    dlg.m_active[0] = 1;
    dlg.m_bViewOnly = 1;
    p.backend.PushDialogAction([&](QDialog&) {
        EXPECT_FALSE(dlg.IsDlgItemEnabled(row(0).active));
        EXPECT_EQ(dlg.IsDlgButtonChecked(row(0).active), 1);
        EXPECT_FALSE(dlg.IsDlgItemEnabled(1251));
        // Paging and OK are both points where the check boxes could be read back into m_active, so
        // the stored flag is checked after going through them.
        uitest::click(&dlg, res::ID_GAS_PAGE_DOWN);
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_active[0], 1);
}

TEST(CalcValueDialog, PictureModesAndChecks) {
    Prompts p;
    // One name per mass number from 0 to 400, as the operand lists look names up by mass.
    const std::vector<std::string> names(401, "x");
    CDlg_Calc_Set_Sub dlg(names);
    dlg.m_calc = newCalcDefinition();
    dlg.m_spec = {1, 100, true, false};
    p.backend.PushDialogAction([&](QDialog&) {
        EXPECT_EQ(dlg.VisiblePicture(), 0);
        // One entry for undefined, 100 for masses 1 to 100 and one for total pressure make 102.
        // Pressure from the host is switched off in m_spec and adds none.
        EXPECT_EQ(dlg.GetCount(2607), 102);
        // The pictures follow the rule table of limitPictureId. Controls 2605 and 2606 switch one
        // limit each: the first alone gives 2616, both give 2615, and typing 2e-9 moves the second
        // limit above the first, which gives 2614. Switching the first off leaves 2617; the next
        // click turns it on again, so both are on at OK.
        uitest::click(&dlg, 2605);
        EXPECT_EQ(dlg.VisiblePicture(), 2616);
        uitest::click(&dlg, 2606);
        EXPECT_EQ(dlg.VisiblePicture(), 2615);
        uitest::typeText(&dlg, 2604, "2e-9");
        EXPECT_EQ(dlg.VisiblePicture(), 2614);
        uitest::click(&dlg, 2605);
        EXPECT_EQ(dlg.VisiblePicture(), 2617);
        uitest::click(&dlg, 2605);
        dlg.SetDlgItemText(2601, "Sum");
        dlg.SetDlgItemText(2602, "A+B");
        uitest::chooseItem(&dlg, 2607, 28);
        uitest::click(&dlg, 1);           // B undefined
        // Item 101 comes after undefined at 0 and masses 1 to 100, so it is total pressure and is
        // stored as operand -1. Now that B is defined, the second OK passes.
        uitest::chooseItem(&dlg, 2609, 101);
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(p.boxes(), (std::vector<std::string>{"Abnormal Formula"}));
    EXPECT_EQ(dlg.m_calc.operand[0], 28);
    EXPECT_EQ(dlg.m_calc.operand[1], -1);
    EXPECT_EQ(dlg.m_calc.upperAlarmMode, 2) << "Alarm Output off";
    EXPECT_EQ(dlg.m_calc.lowerAlarmMode, 2);
    EXPECT_EQ(dlg.m_calc.defined, 1);
}

TEST(CalcSetDialog, DeleteIsRefusedForAnAndAlarmsValueAndRenumbers) {
    Prompts p;
    const std::vector<std::string> names(401, "x");
    CDlg_Calc_Set dlg(names);
    for (int i = 0; i < 3; ++i) {
        dlg.m_req.calc[i] = newCalcDefinition();
        dlg.m_req.calc[i].defined = 1;
        dlg.m_req.calc[i].upperAlarmMode = 1;
        setFieldText(dlg.m_req.calc[i].formula, "A");
        setFieldText(dlg.m_req.calc[i].description, "v");
    }
    dlg.m_req.andAlarms[0].defined = 1;
    // AND formulas count values from 1 while the list counts rows from 0. Row 1 is value 2, which
    // is named here, so its delete is refused. Row 0 is value 1 and may go; the remaining values
    // move up and the formula becomes "1,2".
    setFieldText(dlg.m_req.andAlarms[0].formula, "2,3");
    setFieldText(dlg.m_req.andAlarms[0].description, "and");
    p.backend.PushDialogAction([&](QDialog&) {
        EXPECT_EQ(dlg.LvItemCount(2600), 3);
        EXPECT_EQ(dlg.LvGetItemText(2600, 0, 5), "Enable");
        dlg.LvSetSelected(2600, 1, true);
        uitest::click(&dlg, 2437);
        EXPECT_EQ(dlg.LvItemCount(2600), 3);
        dlg.LvSetSelected(2600, 0, true);
        uitest::click(&dlg, 2437);
        EXPECT_EQ(dlg.LvItemCount(2600), 2);
        EXPECT_EQ(dlg.LvGetItemText(2601, 0, 2), "1,2");
        // The leading digits are read and the rest is dropped, so 7 is stored.
        dlg.SetDlgItemText(1307, "7x");
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(p.boxes(), (std::vector<std::string>{"Calculated value 2 is used by AND alarm 1."}));
    EXPECT_EQ(dlg.m_req.calcJudgmentCount, 7);
}

TEST(CalcSetDialog, AddStopsAtAHundredAndViewOnlyLocksBothLists) {
    Prompts p;
    const std::vector<std::string> names(401, "x");
    auto dlg = std::make_unique<CDlg_Calc_Set>(names);
    for (auto& c : dlg->m_req.calc) c.defined = 1;
    p.backend.PushDialogAction([&](QDialog&) {
        // All the calculated values are defined, so the first Add button is off. The AND alarms
        // have their own table, still empty, and their Add button stays on.
        EXPECT_FALSE(dlg->IsDlgItemEnabled(1029));
        EXPECT_TRUE(dlg->IsDlgItemEnabled(1030));
        return IDCANCEL;
    });
    dlg->DoModal();
    auto view = std::make_unique<CDlg_Calc_Set>(names);
    view->m_req.viewOnly = true;
    p.backend.PushDialogAction([&](QDialog&) {
        for (int id : {1029, 2437, 1030, 2438}) EXPECT_FALSE(view->IsDlgItemEnabled(id)) << id;
        return IDCANCEL;
    });
    view->DoModal();
}

TEST(AndAlarmDialog, MessagesInOrder) {
    Prompts p;
    CalcDefinition calcs[kCalcEntries] = {};
    // Defined but with both limit modes at 0. An AND alarm cannot use such a value, which is what
    // the last two messages report.
    calcs[0].defined = 1;
    CDlg_CalcAndAlarmSet dlg;
    dlg.m_calcs = calcs;
    p.backend.PushDialogAction([&](QDialog&) {
        uitest::click(&dlg, 1);
        dlg.SetDlgItemText(2601, "d");
        uitest::click(&dlg, 1);
        // The numbers are checked from left to right and the first bad one is reported: the
        // message names 1, although 101 is out of range as well.
        dlg.SetDlgItemText(2602, "1,,101");
        uitest::click(&dlg, 1);
        dlg.SetDlgItemText(2602, "1");
        uitest::click(&dlg, 1);
        return IDCANCEL;
    });
    // None of the four clicks on 1 was accepted, so the dialog ends with the code the action
    // returned.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(p.boxes(), (std::vector<std::string>{kMsgEmptyDescription, kMsgEmptyFormula,
                                                   "Abnormal Formula (Undefine Calc Fomula[Upper or Lower] [1])",
                                                   "Abnormal Formula (Undefine Calc Fomula[Upper or Lower] [1])"}));
}

}  // namespace
