// A Scan recipe slot edited in the editor and saved into a program folder is
// what the real CorvaneRGA program, started on that folder as if Ctrl were
// held, downloads to a sensor whose recipe is that slot: the simulated
// control unit's record holds the edited masses, sweep speed and ionization
// voltage in one command text.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/ui/prompts.h"
#include "recipes/editor/recipe_editor_context.h"
#include "resources/recipe_editor_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"
#include "tools/sensorsim/sim_engine.h"
#include "tests/support/program_run.h"

namespace fs = std::filesystem;
using namespace recipes;

using testsupport::readAll;

namespace {

bool loadProgramFolder(CVarnixMVXApp& app, const std::string& dir) {
    app.SetProgramFolder(dir);
    const auto ini = plat::IniDocument::load(app.IniPath);
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    if (!app.LoadSensorTypes(ini)) return false;
    if (!app.LoadRecipes(ini)) return false;
    app.LoadIniGroup3(ini);
    return true;
}

std::string joined(const std::vector<std::string>& c) {
    std::string s;
    for (const auto& x : c) s += x + " ";
    return s;
}

}  // namespace

TEST(RecipeEditorDownloadE2E, SlotSavedByTheEditorIsDownloadedByTheProgram) {
    const std::string dir = testenv::makeTempDir("rcp-dl-e2e");
    const std::string home = dir + "home/", runtime = dir + "rt/";
    testsupport::makeProgramHome(home, runtime);

    // The PNQ300 type (index 2, ionization voltage 30..100 V, masses up to 300)
    // and a spare slot starting as a copy of its default Scan recipe.
    const int slot = 5, type = 2;
    {
        plat::ui::ScriptedBackend prompts;
        plat::ui::SetPromptBackend(&prompts);
        auto app = std::make_unique<CVarnixMVXApp>();
        ASSERT_TRUE(loadProgramFolder(*app, home));
        ASSERT_EQ(headFamilyFromName(app->SensorTypes[type].name), HeadPNQ);
        const int base = app->SensorTypes[type].defaultRecipe;
        ASSERT_EQ(app->Recipe(base).mode, ModeScan);
        std::memcpy(app->Recipe(slot).bytes(), app->Recipe(base).bytes(), kRecipeRecordSize);
        app->Recipe(slot).setName("New Recipe");
        app->Recipe(slot).defaultRecipe = 0;

        const RecipeEditorContext ctx = RecipeEditorContextFromApp(*app, 1, nullptr);
        PendingSettingDialogs dialogs;
        CDlgRcpEdit dlg(ctx, dialogs);
        dlg.m_nRecipeNo = slot;
        dlg.m_nOpenMode = 0;
        dlg.m_nSensorKind = HeadPNQ;
        dlg.LoadRecipe(app->Recipe(slot));
        bool chosen = false;
        prompts.PushDialogAction([&](QDialog&) {
            uitest::typeText(&dlg, 1025, "Downloaded scan");
            dlg.SetDlgItemText(1035, "12");   // first mass
            dlg.SetDlgItemText(1038, "145");  // last mass
            dlg.SetDlgItemText(1033, "45");   // ionization voltage
            chosen = uitest::chooseItem(&dlg, 1031, 2);  // third sweep speed
            uitest::click(&dlg, 1);
            return plat::ui::IDCANCEL;
        });
        ASSERT_EQ(dlg.DoModal(), kEditorStore) << (prompts.Records().empty() ? "" : prompts.Records()[0].text);
        ASSERT_TRUE(chosen);
        dlg.StoreAllFields(app->Recipe(slot));
        ASSERT_TRUE(app->SaveRecipeFile());
        plat::ui::SetPromptBackend(nullptr);
        ASSERT_EQ(app->Recipe(slot).scanFirstMass, 12);
        ASSERT_EQ(app->Recipe(slot).scanLastMass, 145);
        ASSERT_EQ(app->Recipe(slot).ionizationVoltage, 45);
        ASSERT_EQ(app->Recipe(slot).sweepSpeed, 2);
    }

    std::ofstream(dir + "profile.ini") << "[Sensor1]\nCheck=i:1\nType=i:" << type << "\nRecipe=i:" << slot << "\n";
    std::ofstream(dir + "answers.txt") << "";

    sensorsim::SimEngine sim;
    const std::string ports = testsupport::startSimOnFreePorts(sim, 1, 7);
    ASSERT_TRUE(sim.running());
    testsupport::giveSensorType(sim, 1, "PNQ300,2,1,300,0,1,10,900,25,1600,1,2,0,1,30,100,0,1,72");

    QProcess p;
    ASSERT_TRUE(testsupport::startMainProgram(p, testsupport::programEnvironment(dir, home, runtime, ports)));

    // Connected once the unit has been sent its recipe; generous under load.
    const auto downloaded = [&] {
        for (const auto& x : sim.commands(1))
            if (x.rfind("G0FM", 0) == 0) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!downloaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The unit took the text: its sweep now follows the edited recipe.
    int first = 0, last = 0, speed = 0, energy = 0;
    sim.withSensor(1, [&](sensorsim::SimSensor& s) {
        first = s.state().firstMass;
        last = s.state().lastMass;
        speed = s.state().speedCode;
        energy = s.state().electronEnergy;
    });
    EXPECT_EQ(first, 12);
    EXPECT_EQ(last, 145);
    EXPECT_EQ(speed, 3);
    EXPECT_EQ(energy, 45);
    p.terminate();  // SIGTERM
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    sim.stop();

    const auto c = sim.commands(1);
    std::vector<std::string> recipe;
    for (const auto& x : c)
        if (x.rfind("G0FM", 0) == 0) recipe.push_back(x);
    ASSERT_FALSE(recipe.empty()) << joined(c);
    // Masses "FM%03dLM%03d", sweep speed "SD%1d" (index + 1), voltage "EE%2d".
    for (const auto& x : recipe) EXPECT_EQ(x, "G0FM012LM145SD3EE45") << joined(c);
    EXPECT_EQ(readAll(dir + "box.log"), "");
}
