// A recipe slot edited in the editor and saved through an application loaded
// from a program folder is read back equal by a fresh application.
#include <gtest/gtest.h>

#include <cstring>

#include "app/varnix_app.h"
#include "platform/core/ini_file.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "recipes/editor/recipe_editor_context.h"
#include "resources/recipe_editor_resources.h"
#include "tests/support/test_env.h"
#include "tests/support/ui_test_util.h"

using namespace recipes;

namespace {

// Copies the default program files into a temporary folder, loads an application from it, works
// the editor through a scripted prompt backend, and compares the saved slot with the one a second
// application loads. loadProgramFolder gives both applications the same order: the folder is set
// before the ini path is read from the application, then come ini groups 1 and 2, the sensor
// types, the recipes and group 3. A failed sensor-type or recipe load returns false at once, so
// group 3 is then not loaded.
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

}  // namespace

TEST(RecipeEditorEndToEnd, EditedSlotIsSavedAndReadBackByAFreshApplication) {
    plat::ui::ScriptedBackend prompts;
    plat::ui::SetPromptBackend(&prompts);
    const std::string dir = testenv::makeTempDir("editorapp");
    const std::string src = std::string(CORVANE_SOURCE_DIR) + "/resources/defaults/";
    for (const char* name : {"CorvaneRGA.INI", "CorvaneRGA.RCP", "GasName.fil"}) {
        const auto bytes = plat::readFileBytes(src + name);
        ASSERT_TRUE(bytes) << name;
        ASSERT_TRUE(plat::writeFileAtomic(dir + name, *bytes));
    }
    auto app = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*app, dir));

    // Slot 5 starts as a copy of the first type's default recipe, as a new recipe does.
    const int slot = 5;
    // The whole fixed-size record is copied, so bytes without a control in the editor also start
    // from the default recipe. The assignments below must follow the copy, or it would overwrite
    // them.
    std::memcpy(app->Recipe(slot).bytes(), app->Recipe(app->SensorTypes[0].defaultRecipe).bytes(), kRecipeRecordSize);
    app->Recipe(slot).setName("New Recipe");
    app->Recipe(slot).defaultRecipe = 0;
    app->Recipe(slot).mode = ModeTrend;

    const RecipeEditorContext ctx = RecipeEditorContextFromApp(*app, 1, nullptr);
    PendingSettingDialogs dialogs;
    CDlgRcpEdit dlg(ctx, dialogs);
    dlg.m_nRecipeNo = slot;
    dlg.m_nOpenMode = 0;
    dlg.m_nSensorKind = headFamilyFromName(app->SensorTypes[0].name);
    dlg.LoadRecipe(app->Recipe(slot));
    // Queued before DoModal, because that call returns only once the dialog has closed. The click
    // on 1 should end the dialog with kEditorStore; the returned IDCANCEL counts only if the
    // editor is still open.
    prompts.PushDialogAction([&dlg](QDialog&) {
        uitest::typeText(&dlg, 1025, "Edited in the editor");
        uitest::click(&dlg, 1446);  // Trend end: Repeat
        dlg.SetDlgItemText(1211, "2");
        // Stored in tenths, so the text 2.5 is expected back as 25.
        dlg.SetDlgItemText(1205, "2.5");
        uitest::click(&dlg, 1);
        return plat::ui::IDCANCEL;
    });
    ASSERT_EQ(dlg.DoModal(), kEditorStore) << (prompts.Records().size() > 1 ? prompts.Records()[0].text : "");
    // The slot takes over the dialog's fields here, before SaveRecipeFile writes the slots out.
    dlg.StoreAllFields(app->Recipe(slot));
    ASSERT_TRUE(app->SaveRecipeFile());
    EXPECT_EQ(app->Recipe(slot).nameText(), "Edited in the editor");
    EXPECT_EQ(app->Recipe(slot).trendEndMode, 2);
    EXPECT_EQ(app->Recipe(slot).trendSamplingTenths, 25);

    auto fresh = std::make_unique<CVarnixMVXApp>();
    ASSERT_TRUE(loadProgramFolder(*fresh, dir));
    EXPECT_EQ(std::memcmp(fresh->Recipe(slot).bytes(), app->Recipe(slot).bytes(), kRecipeRecordSize), 0);
    plat::ui::SetPromptBackend(nullptr);
}
