// A limit set through the recipe editor's threshold dialog, as the program
// installs it, saved into a program folder; the real CorvaneRGA program,
// offscreen on that folder, switches the simulated unit's error relay on
// ("E1") once the measured current crosses the limit.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"
#include "program/threshold_dialog_setup.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "resources/recipe_editor_resources.h"
#include "resources/threshold_dialog_resources.h"
#include "tests/support/program_run.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"

using testsupport::readAll;

namespace {

// Slot 1: the type's default recipe as a Trend recipe on m/z 28 in ampere,
// its Error(Hi) of Ch1 set in the editor's threshold dialog to 5e-9 A.
void prepareFolder(const std::string& home) {
    // The ASSERT macros in this function only return from it, so the caller has to test
    // HasFatalFailure before going on. The INI groups are loaded in sequence around the sensor
    // types and recipes, because the default recipe copied below is looked up in those.
    CVarnixMVXApp app;
    app.SetProgramFolder(home);
    const auto ini = plat::IniDocument::load(app.IniPath);
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    ASSERT_TRUE(app.LoadSensorTypes(ini));
    ASSERT_TRUE(app.LoadRecipes(ini));
    app.LoadIniGroup3(ini);
    const int base = app.SensorTypes[0].defaultRecipe;
    recipes::RecipeRecord& r = app.Recipe(1);
    // Copies the complete record, so every field not set below keeps the default recipe's value.
    // The default mark comes along with it and is cleared next.
    std::memcpy(r.bytes(), app.Recipe(base).bytes(), recipes::kRecipeRecordSize);
    r.defaultRecipe = 0;
    r.setName("Threshold trend");
    r.mode = recipes::ModeTrend;
    // Only the first channel stays on, at mass 28, the same mass the simulator gets a peak for.
    for (int i = 0; i < 20; ++i) r.channelMass[i] = std::int16_t(i == 0 ? 28 : 0), r.channelOn[i] = i == 0;
    r.trendYAxisUnit = 0;
    r.pressureWarningActive = 1;
    r.judgmentCount = 1;

    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    startup::InstallThresholdDialogs(app);
    bool set = false;
    // The two actions are nested because the dialogs are: the threshold dialog opens while the
    // editor's button click is still running. Its action must be queued before that click, or the
    // dialog would find no script.
    prompts.PushDialogAction([&](QDialog& editor) {
        prompts.PushDialogAction([&](QDialog& dq) {
            auto& d = dynamic_cast<plat::ui::Dialog&>(dq);
            set = d.TemplateId() == res::IDD_PRES_ERR_SET;
            uitest::click(&d, res::kThresholdLineIds[0][3].check);
            d.SetDlgItemText(res::kThresholdLineIds[0][3].edit, "5e-9");
            uitest::click(&d, plat::ui::IDOK);
            return plat::ui::IDCANCEL;
        });
        // Clicked only when not yet checked, since a click on a checked box would clear it.
        if (!dynamic_cast<plat::ui::Dialog&>(editor).IsDlgButtonChecked(1249)) uitest::click(&editor, 1249);
        uitest::click(&editor, 1250);
        uitest::click(&editor, plat::ui::IDOK);
        return plat::ui::IDCANCEL;
    });
    // The editor writes its result to this copy, and r takes it over only after the checks on the
    // dialog and result have passed.
    recipes::RecipeRecord edited = r;
    recipes::SelectorEditorRun run;
    run.slot = 1;
    run.openMode = 0;
    run.source = &r;
    run.result = &edited;
    const int result = recipes::RunRecipeEditorForSelector(app, run);
    // Undone before any of the checks below, since a failing ASSERT returns at once and would
    // leave the backend pointer aimed at a local object that no longer exists.
    startup::RemoveThresholdDialogs();
    plat::ui::SetPromptBackend(nullptr);
    ASSERT_TRUE(set);
    ASSERT_EQ(result, 1);
    r = edited;
    ASSERT_EQ(r.singleAlarmSet.threshold[1][0][recipes::ErrorHigh], 5e-9f);
    ASSERT_EQ(r.singleAlarmSet.enable[1][recipes::ErrorHigh], 1);
    ASSERT_TRUE(app.SaveRecipeFile());
}

}  // namespace

TEST(ThresholdProgramE2E, EditedLimitSwitchesTheErrorRelay) {
    const std::string dir = testenv::makeTempDir("thr-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);
    prepareFolder(home);
    if (HasFatalFailure()) return;
    // Checks sensor 1 with type 0 and recipe 1, the slot prepareFolder has just saved.
    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:0\nRecipe=i:1\nStart=i:2\n";
    std::ofstream(dir + "answers.txt") << "";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 13);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, "TVL100M,1,1,100,0,1,10,800,20,1500,1,2,0,1,70,70,0,1,60");
    sim.withSensor(1, [](sensorsim::SimSensor& s) {
        sensorsim::Generator::Peak p;
        // Starts below the limit and rises above it: 2e-9 is under 5e-9, and ten times that, 2e-8,
        // is over. The relay therefore answers to a crossing, not to a value that was high from
        // the start.
        p.current = 2e-9;
        p.steps = {{3, 10.0}};   // 2e-8 A from the third reply on
        s.generator().peaks[28] = p;
    });
    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));
    // Copies the log inside withSensor, so the search below works on a list of its own while the
    // simulator keeps running.
    auto relays = [&] {
        std::vector<std::string> v;
        sim.withSensor(1, [&](sensorsim::SimSensor& s) { v = s.state().relayLog; });
        return v;
    };
    const bool on = testsupport::waitFor(
        [&] {
            const auto v = relays();
            // Looks through the whole log, so it does not matter if other relay commands follow
            // "E1" before the next look.
            return std::find(v.begin(), v.end(), "E1") != v.end();
        },
        std::chrono::seconds(90));
    // An EXPECT and not an ASSERT, so that the program is still ended and the simulator stopped
    // after a failure.
    EXPECT_TRUE(on) << readAll(dir + "box.log");
    p.terminate();
    if (!p.waitForFinished(60000)) p.kill();
    sim.stop();
}
