// Writes the screenshots of the recipe selector, gas definitions, the
// calculation dialogs and the Ar coefficient when CORVANE_SCREENSHOTS names
// a folder (a temporary folder otherwise).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/gas_calc_dialogs.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace recipes;

namespace {

// Fixture that puts a scripted backend in place of real prompts and saves each dialog as a PNG. A
// test fills a dialog object and hands it to shoot, which queues the grab and then runs the
// dialog; the files go to the folder chosen in SetUp.
class SelectorShots : public ::testing::Test {
protected:
    void SetUp() override {
        plat::ui::SetPromptBackend(&prompts);
        const char* out = std::getenv("CORVANE_SCREENSHOTS");
        // The file name is later appended to dir as it stands, so dir has to end with a separator.
        dir = out ? std::string(out) + "/" : testenv::makeTempDir("rcpshots");
    }
    // The backend is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { plat::ui::SetPromptBackend(nullptr); }
    void shoot(plat::ui::Dialog& dlg, const std::string& name) {
        // Queued before DoModal, which does not return until the dialog ends. The action takes its
        // own copy of name, lets pending events run so that the dialog is painted, and answers
        // IDCANCEL to close it.
        prompts.PushDialogAction([this, name](QDialog& d) {
            uitest::processEvents();
            EXPECT_TRUE(uitest::grabToPng(&d, dir + name));
            return plat::ui::IDCANCEL;
        });
        dlg.DoModal();
    }
    plat::ui::ScriptedBackend prompts;
    std::string dir;
};

PeakAlarmEntry sampleGases() {
    PeakAlarmEntry t;
    const char* names[] = {"H2", "He", "CH4", "H2O", "N2", "O2", "Ar", "CO2"};
    const int mass[] = {2, 4, 16, 18, 28, 32, 40, 44};
    for (int g = 0; g < 8; ++g) {
        // The terminating NUL is not copied, so the name field must be zero beforehand.
        std::memcpy(t.Name[g], names[g], std::strlen(names[g]));
        t.MassNo[g][0] = mass[g];
        t.Percent[g][0] = 100;
    }
    // Gas 4 is N2: besides mass 28 at 100 percent it gets a second peak at mass 14 with 7.2
    // percent.
    t.MassNo[4][1] = 14;
    t.Percent[4][1] = 7.2;
    return t;
}

TEST_F(SelectorShots, Dialogs) {
    auto app = std::make_unique<CVarnixMVXApp>();
    app->SensorTypeCount = 1;
    std::strcpy(app->SensorTypes[0].name, "TVL083");
    const char* names[] = {"Leak check", "Residual gas", "Bake-out", "Calibration"};
    const int modes[] = {ModeTrend, ModeScan, ModeDegas, ModeCalibration};
    for (int i = 0; i < 4; ++i) {
        app->Recipe(i).mode = static_cast<std::uint8_t>(modes[i]);
        app->Recipe(i).setName(names[i]);
    }
    CDlgRcpSelect sel(*app);
    shoot(sel, "recipe-select-134.png");

    CDlg_Gas_Define gas;
    gas.m_table = sampleGases();
    shoot(gas, "gas-definitions-387.png");
    CDlg_Gas_Define_ForRecipe gasRecipe;
    gasRecipe.m_table = sampleGases();
    gasRecipe.m_active[4] = 1;
    gasRecipe.m_nJudgementCounts = 3;
    shoot(gasRecipe, "gas-definitions-recipe-388.png");

    // Declared before both dialogs that receive it, so it is still there when they are destroyed.
    const std::vector<std::string> gasNames(401, "");
    auto calc = std::make_unique<CDlg_Calc_Set>(gasNames);
    calc->m_req.calc[0] = newCalcDefinition();
    calc->m_req.calc[0].defined = 1;
    setFieldText(calc->m_req.calc[0].description, "Water ratio");
    setFieldText(calc->m_req.calc[0].formula, "A/B");
    calc->m_req.calc[0].upperAlarmMode = 1;
    calc->m_req.calc[0].upperLimit = 0.5f;
    calc->m_req.andAlarms[0].defined = 1;
    setFieldText(calc->m_req.andAlarms[0].description, "Both high");
    setFieldText(calc->m_req.andAlarms[0].formula, "1");
    calc->m_req.calcJudgmentCount = 1;
    calc->m_req.andJudgmentCount = 1;
    shoot(*calc, "calculation-set-395.png");

    CDlg_Calc_Set_Sub sub(gasNames);
    // Taken from the request filled in above, so the sub-dialog starts with formula A/B and upper
    // limit 0.5 and gets its lower limit here.
    sub.m_calc = calc->m_req.calc[0];
    sub.m_calc.lowerAlarmMode = 1;
    sub.m_calc.lowerLimit = 0.1f;
    sub.m_spec = {1, 50, true, false};
    shoot(sub, "calculation-value-396.png");

    CDlg_CalcAndAlarmSet andDlg;
    andDlg.m_alarm = calc->m_req.andAlarms[0];
    shoot(andDlg, "and-alarm-397.png");

    CDlgArCoef ar;
    ar.m_nArCoef = 296;
    shoot(ar, "ar-coefficient-280.png");
}

}  // namespace
