// The main window on an application loaded from a temporary program folder:
// recipes made, pasted and deleted in the selector, a gas defined, gas names
// and the Ar coefficient set through the menu commands with the real
// dialogs; then the recipe file, "Peak_Alarm.INI", "GasName.fil" and
// "ArCoef" as a fresh application reads them after the window is gone.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <memory>

#include "app/varnix_app.h"
#include "mainframe/composition_list_dialog.h"
#include "mainframe/main_frame.h"
#include "platform/core/ini_file.h"
#include "platform/core/registry_profile.h"
#include "platform/core/text_file.h"
#include "platform/ipc/local_channel.h"
#include "platform/ui/list_view_extras.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "resources/gas_calc_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

namespace {

using plat::ui::IDCANCEL;
using plat::ui::IDYES;

bool loadProgramFolder(CVarnixMVXApp& app, const std::string& dir) {
    app.SetProgramFolder(dir);
    const auto ini = plat::IniDocument::load(app.IniPath);
    app.LoadIniGroup1(ini);
    app.LoadIniGroup2(ini);
    if (!app.LoadSensorTypes(ini)) return false;
    if (!app.LoadRecipes(ini)) return false;
    app.LoadIniGroup3(ini);
    app.LoadGasNames();
    app.LoadPeakAlarm();
    return true;
}

TEST(RecipeSettingsEndToEnd, SelectorGasesGasNamesAndArCoefficientReachTheirFiles) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    const std::string dir = testenv::makeTempDir("rcpe2e");
    const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
    for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
        const auto bytes = plat::readFileBytes(src + name);
        ASSERT_TRUE(bytes) << name;
        ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
    }
    auto app = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*app, dir));
    app->Initialised = 1;
    app->SettingsReady = 1;
    plat::RegistryProfile profile(dir + "profile.ini");
    app->Profile = &profile;
    ASSERT_GT(app->SensorTypeCount, 0);
    int firstFree = -1;
    for (int s = 0; s < 60 && firstFree < 0; ++s)
        if (app->Recipe(s).isEmpty()) firstFree = s;
    ASSERT_GE(firstFree, 0);
    int secondFree = -1;
    for (int s = firstFree + 1; s < 60 && secondFree < 0; ++s)
        if (app->Recipe(s).isEmpty()) secondFree = s;
    ASSERT_GE(secondFree, 0);

    auto frame = std::make_unique<CMainFrame>(*app);
    ASSERT_TRUE(frame->LoadFrame());
    frame->SetProfile(&profile);

    // Edit Recipe: New (saved in the editor), Copy, Paste into the next free
    // slot, then Delete the first one.
    prompts.PushDialogAction([&](QDialog& d) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(d);
        EXPECT_EQ(sel.windowTitle().toStdString(), "Recipe edit");
        sel.OnRecipeNew();
        sel.FocusSlot(firstFree);
        sel.OnRecipeCopy();
        sel.FocusSlot(secondFree);
        sel.OnRecipePaste();
        sel.FocusSlot(firstFree);
        sel.OnRecipeDelete();
        return IDCANCEL;
    });
    prompts.PushDialogAction([](QDialog& editor) {
        uitest::typeText(&editor, 1025, "Made end to end");
        uitest::click(&editor, 1);
        return IDCANCEL;
    });
    prompts.PushAnswer(IDYES);   // "May I delete Recipe No.. ?"
    ASSERT_TRUE(frame->RunCommand(32808));
    EXPECT_TRUE(app->Recipe(firstFree).isEmpty());
    EXPECT_EQ(app->Recipe(secondFree).nameText(), "Copy of Made end to end");

    // Gas definitions: gas 8 named with sixteen characters.
    app->GasAlarmDisable = 0;
    prompts.PushDialogAction([](QDialog& d) {
        auto& h = dynamic_cast<plat::ui::Dialog&>(d);
        const res::GasRowIds& row = res::kGasRowIds[7];
        h.SetDlgItemText(row.name, "Xenon-isotope-13");
        h.SetDlgItemText(row.mass[0], "132");
        h.SetDlgItemText(row.percent[0], "100");
        for (int k = 1; k < 5; ++k) h.SetDlgItemText(row.mass[std::size_t(k)], "");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32947));

    // Gas names: Initialization, then "Ar" for mass 40.
    prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgCompositionList&>(d);
        uitest::click(&d, 1556);
        if (plat::ui::InPlaceEdit* e = dlg.m_List.EditCell(39, 1)) e->setText("Ar");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32865));

    // Ar coefficient.
    prompts.PushDialogAction([](QDialog& d) {
        uitest::typeText(&d, 1581, "296");
        uitest::click(&d, 1);
        return IDCANCEL;
    });
    ASSERT_TRUE(frame->RunCommand(32877));
    EXPECT_EQ(app->ArCoef, 296);

    const auto recipeBytes = plat::readFileBytes(app->RcpPath);
    frame->DestroyFrameWindow();
    frame.reset();
    ASSERT_TRUE(recipeBytes);
    EXPECT_EQ(recipeBytes->size(), 60u * kRecipeRecordSize);
    EXPECT_EQ(std::memcmp(recipeBytes->data() + std::size_t(secondFree) * kRecipeRecordSize,
                          app->Recipe(secondFree).bytes(), kRecipeRecordSize),
              0);

    auto fresh = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*fresh, dir));
    EXPECT_EQ(fresh->Recipe(secondFree).nameText(), "Copy of Made end to end");
    EXPECT_TRUE(fresh->Recipe(firstFree).isEmpty());
    EXPECT_EQ(std::string(fresh->PeakAlarm.Name[7], 16), "Xenon-isotope-13");
    EXPECT_EQ(fresh->PeakAlarm.MassNo[7][0], 132);
    EXPECT_EQ(std::string(fresh->GasNames[40], 7), std::string("Ar    \0", 7));
    EXPECT_EQ(std::string(fresh->GasNames[44], 7), std::string("44    \0", 7));
    const auto gasFile = plat::readFileBytes(dir + "GasName.fil");
    ASSERT_TRUE(gasFile);
    EXPECT_EQ(gasFile->size(), 4010u);
    plat::RegistryProfile reread(dir + "profile.ini");
    EXPECT_EQ(reread.getInt("General", "ArCoef", -1), 296);
    EXPECT_TRUE(prompts.PendingAnswers() == 0);
    plat::ui::SetPromptBackend(nullptr);

    // The real program starts on the folder without asking about the recipe file.
    const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/CorvaneRGA";
    ASSERT_TRUE(std::filesystem::exists(program)) << "the program is not built: " << program;
    const std::string runtime = dir + "rt/";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ASSERT_TRUE(plat::writeFileAtomic(dir + "answers.txt", ""));
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_HOME", QString::fromStdString(dir));
    env.insert("CORVANE_PROFILE", QString::fromStdString(dir + "profile.ini"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("CORVANE_UNATTENDED", QString::fromStdString(dir + "answers.txt"));
    env.insert("CORVANE_BOX_LOG", QString::fromStdString(dir + "box.log"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("CORVANE_CTRL_HELD");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QString::fromStdString(program), {"-nologo"});
    ASSERT_TRUE(p.waitForStarted(10000));
    bool up = false;
    for (int i = 0; i < 300 && !up; ++i) {
        up = ipc::isPresent("CorvaneRGA", 500);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(up);
    if (up) EXPECT_TRUE(ipc::requestClose("CorvaneRGA"));
    if (!p.waitForFinished(60000)) p.kill();
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    const std::string log = plat::readFileBytes(dir + "box.log").value_or("");
    EXPECT_EQ(log.find("Recipe file error"), std::string::npos) << log;
    EXPECT_EQ(log.find("CorvaneRGA.RCP"), std::string::npos) << log;
}

}  // namespace
