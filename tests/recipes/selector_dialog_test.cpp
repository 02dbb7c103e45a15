// The recipe selector on an application table, driven through the
// scripted prompt backend with a recording editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <cstring>
#include <memory>

#include "app/varnix_app.h"
#include "platform/ui/prompts.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "resources/recipe_selector_resources.h"
#include "tests/support/ui_test_util.h"

using namespace recipes;
using plat::ui::IDCANCEL;
using plat::ui::IDNO;
using plat::ui::IDOK;
using plat::ui::IDYES;

namespace {

struct Fixture {
    plat::ui::ScriptedBackend prompts;
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    struct Run {
        int slot, openMode, sensorType, modelCode;
        std::string title, numberText;
        int sourceMode;
    };
    std::vector<Run> runs;
    std::vector<int> results;   // answers of the editor, in order (default 2 = close)
    std::function<void(RecipeRecord&)> edit;

    Fixture() {
        plat::ui::SetPromptBackend(&prompts);
        app->SensorTypeCount = 2;
        std::strcpy(app->SensorTypes[0].name, "TVL083");
        app->SensorTypes[0].maxMass = 100;
        app->SensorTypes[0].defaultRecipe = 60;
        std::strcpy(app->SensorTypes[1].name, "PNQ200");
        app->SensorTypes[1].maxMass = 200;
        app->SensorTypes[1].defaultRecipe = 61;
        makeDefault(60, 0);
        makeDefault(61, 1);
        app->Sensor[1].Type = 0;
    }
    ~Fixture() { plat::ui::SetPromptBackend(nullptr); }

    void makeDefault(int slot, int type) {
        RecipeRecord& r = app->Recipe(slot);
        r.mode = ModeScan;
        r.sensorType = static_cast<std::uint8_t>(type);
        r.defaultRecipe = 1;
        r.scanFirstMass = 1;
        r.scanLastMass = 50;
        r.setName(type == 0 ? "Default TVL" : "Default PNQ");
    }
    void make(int slot, int mode, int type, const char* name) {
        RecipeRecord& r = app->Recipe(slot);
        r.mode = static_cast<std::uint8_t>(mode);
        r.sensorType = static_cast<std::uint8_t>(type);
        r.setName(name);
    }
    void connect(int sensor, int slot) {
        app->Link[sensor].Connected = 1;
        app->Sensor[sensor].RecipeNo[0] = slot;
    }
    std::unique_ptr<CDlgRcpSelect> dialog() {
        auto d = std::make_unique<CDlgRcpSelect>(*app);
        d->runEditor = [this](SelectorEditorRun& run) {
            runs.push_back({run.slot, run.openMode, run.sensorType, run.modelCode, run.title, run.numberText,
                            run.source->mode});
            const int result = results.empty() ? 2 : results.front();
            if (!results.empty()) results.erase(results.begin());
            std::memcpy(run.result, run.source, sizeof(RecipeRecord));
            if (edit) edit(*run.result);
            return result;
        };
        return d;
    }
    // Runs the dialog; `work` drives it while it is open.
    int run(CDlgRcpSelect& d, const std::function<void(CDlgRcpSelect&)>& work, int endWith = IDCANCEL) {
        prompts.PushDialogAction([&d, work, endWith](QDialog&) {
            work(d);
            return endWith;
        });
        return d.DoModal();
    }
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Box) out.push_back(r.text);
        return out;
    }
};

TEST(RecipeSelector, EditOnlyOpensUnfilteredWithItsTitle) {
    Fixture f;
    auto d = f.dialog();
    f.run(*d, [](CDlgRcpSelect& dlg) {
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Recipe edit");
        EXPECT_EQ(dlg.LvItemCount(1027), 100);
        EXPECT_EQ(dlg.LvGetItemText(1027, 60, 2), "Default TVL");
        EXPECT_EQ(dlg.LvGetItemText(1027, 60, 1), "Scan");
        EXPECT_EQ(dlg.LvGetItemText(1027, 60, 3), "TVL083");
        EXPECT_EQ(dlg.LvGetItemText(1027, 7, 0), "07");
        EXPECT_EQ(dlg.LvGetItemText(1027, 7, 2), "");
        EXPECT_FALSE(dlg.IsDlgItemEnabled(1236));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(2554));
        EXPECT_FALSE(dlg.IsDlgItemEnabled(1));
        dlg.OnRecipeSelect();
    });
    EXPECT_EQ(f.boxes(), (std::vector<std::string>{"Because the sensor is not connected, \nRecipe cannot be selected."}));
}

TEST(RecipeSelector, MenuAndToolBarReachTheHandlers) {
    Fixture f;
    auto d = f.dialog();
    f.run(*d, [&f](CDlgRcpSelect& dlg) {
        QAction* select = plat::ui::DialogMenuAction(dlg.Bars(), res::ID_RECIPE_SELECT);
        ASSERT_NE(select, nullptr);
        EXPECT_FALSE(select->isEnabled()) << "edit only: Select is grey";
        EXPECT_EQ(plat::ui::DialogToolAction(dlg.Bars(), res::ID_RECIPE_SELECT), nullptr);
        QAction* newRecipe = plat::ui::DialogToolAction(dlg.Bars(), res::ID_RECIPE_NEW);
        ASSERT_NE(newRecipe, nullptr);
        newRecipe->trigger();
        EXPECT_EQ(f.runs.size(), 1u);
        ASSERT_NE(plat::ui::DialogMenuAction(dlg.Bars(), res::ID_RECIPE_DELETE), nullptr);
        EXPECT_EQ(plat::ui::DialogMenuAction(dlg.Bars(), res::ID_RECIPE_DELETE)->text().toStdString(), "&Delete");
        // The template's controls sit below the menu bar.
        EXPECT_GE(dlg.GetDlgItem(1027)->y(), dlg.Bars().menu->height());
        // Every tool button shows a picture, its word the tool tip.
        for (QAction* a : dlg.Bars().tools->actions()) {
            if (a->isSeparator())
                continue;
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->text().toStdString();
            EXPECT_EQ(a->toolTip(), QString(a->text()).remove('&'));
        }
        EXPECT_EQ(dlg.Bars().tools->toolButtonStyle(), Qt::ToolButtonIconOnly);
    });
    auto chooser = f.dialog();
    chooser->m_nSensorNo = 3;
    chooser->m_bChooseForSensor = 1;
    f.run(*chooser, [](CDlgRcpSelect& dlg) {
        EXPECT_TRUE(plat::ui::DialogMenuAction(dlg.Bars(), res::ID_RECIPE_SELECT)->isEnabled());
    });
}

TEST(RecipeSelector, ChoosingWithTheFilterListsTheTypeThenTwoBlankRows) {
    Fixture f;
    f.make(3, ModeTrend, 0, "Trend A");
    f.make(4, ModeScan, 1, "Other type");
    auto d = f.dialog();
    d->m_nSensorNo = 2;
    d->m_bChooseForSensor = 1;
    d->m_bSelectableOnly = 1;
    d->m_bAllowOtherSensors = 1;
    f.run(*d, [](CDlgRcpSelect& dlg) {
        EXPECT_EQ(dlg.windowTitle().toStdString(), "Select Recipe Sensor 2");
        EXPECT_EQ(dlg.RowSlots(), (std::vector<int>{3, 60, -1, -1}));
        EXPECT_TRUE(dlg.IsDlgItemEnabled(2554));
        dlg.FocusSlot(3);
        dlg.OnListClick();
        EXPECT_TRUE(dlg.IsDlgItemEnabled(1));
        // Unticking lists every slot and is kept for the next opening.
        uitest::click(&dlg, 1236);
        EXPECT_EQ(dlg.RowSlots().size(), 100u);
    });
    EXPECT_EQ(f.app->RecipeSelect, 0);
}

TEST(RecipeSelector, SelectChoosesTheSlotAndStoresColumnWidths) {
    Fixture f;
    f.make(3, ModeTrend, 0, "Trend A");
    f.make(4, ModeScan, 1, "Other type");
    f.app->RcpListCol[2] = 171;
    auto d = f.dialog();
    d->m_nSensorNo = 2;
    d->m_bChooseForSensor = 1;
    const int rc = f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(4);
        dlg.OnOK();
        dlg.FocusSlot(3);
        dlg.OnOK();
    });
    EXPECT_EQ(rc, IDOK);
    EXPECT_EQ(d->m_nCurrentSlot, 3);
    EXPECT_EQ(f.app->RcpListCol[2], 171);
    EXPECT_EQ(f.boxes(), (std::vector<std::string>{"The sensor type is different."}));
}

TEST(RecipeSelector, NewInEditOnlyUsesSensorOnesDefaultAndCancelEmptiesIt) {
    Fixture f;
    f.results = {2, 1};
    auto d = f.dialog();
    f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.OnRecipeNew();
        EXPECT_TRUE(dlg.m_bRecipesChanged == 0);
        dlg.OnRecipeNew();
    });
    ASSERT_EQ(f.runs.size(), 2u);
    EXPECT_EQ(f.runs[0].slot, 0);
    EXPECT_EQ(f.runs[0].openMode, 4);
    EXPECT_EQ(f.runs[0].title, "New Recipe");
    EXPECT_EQ(f.runs[0].numberText, "Recipe No.00");
    EXPECT_EQ(f.runs[1].slot, 0) << "the cancelled slot is empty again";
    EXPECT_EQ(d->m_bRecipesChanged, 1);
    EXPECT_EQ(f.app->Recipe(0).nameText(), "New Recipe");
    EXPECT_EQ(f.app->Recipe(0).mode, ModeScan);
    EXPECT_EQ(f.app->Recipe(0).scanLastMass, 50) << "copied from the default recipe";
    EXPECT_EQ(f.app->Recipe(0).defaultRecipe, 0);
}

TEST(RecipeSelector, NewNeverGoesIntoTheDefaultRegion) {
    Fixture f;
    for (int s = 0; s < 60; ++s) f.make(s, ModeScan, 0, "full");
    auto d = f.dialog();
    f.run(*d, [](CDlgRcpSelect& dlg) { dlg.OnRecipeNew(); });
    EXPECT_TRUE(f.runs.empty());
    EXPECT_EQ(f.boxes(), (std::vector<std::string>{"Any further a lot of Recipe cannot be made."}));
    EXPECT_TRUE(f.app->Recipe(62).isEmpty());
}

TEST(RecipeSelector, CopyPasteDeleteAndTheirMessages) {
    Fixture f;
    f.make(2, ModeTrend, 0, "Source");
    f.make(5, ModeScan, 0, "Target");
    f.connect(7, 5);
    auto d = f.dialog();
    f.prompts.PushDialogAction([&](QDialog&) {
        CDlgRcpSelect& dlg = *d;
        dlg.RefreshList();                  // a rebuild leaves no row focused
        dlg.OnRecipeCopy();                 // nothing focused
        dlg.OnRecipePaste();
        dlg.FocusSlot(9);
        dlg.OnRecipeCopy();                 // empty
        dlg.OnRecipePaste();                // nothing copied
        dlg.FocusSlot(2);
        dlg.OnRecipeCopy();
        dlg.FocusSlot(5);
        dlg.OnRecipePaste();                // in use by sensor 7
        dlg.FocusSlot(61);
        dlg.OnRecipePaste();                // default
        dlg.FocusSlot(70);
        dlg.OnRecipePaste();                // empty slot of the default region
        dlg.FocusSlot(9);
        dlg.OnRecipePaste();                // empty: no question
        dlg.FocusSlot(3);
        dlg.OnRecipeDelete();               // empty
        dlg.FocusSlot(60);
        dlg.OnRecipeDelete();               // default
        dlg.FocusSlot(5);
        dlg.OnRecipeDelete();               // in use
        dlg.FocusSlot(2);
        dlg.OnRecipeDelete();               // question: No
        dlg.FocusSlot(2);
        dlg.OnRecipeDelete();               // question: Yes
        dlg.FocusSlot(11);
        dlg.OnRecipePaste();                // the source is gone
        dlg.OnRecipePaste();                // and forgotten
        return IDCANCEL;
    });
    // Ten boxes to acknowledge, then the two Delete questions.
    for (int i = 0; i < 10; ++i) f.prompts.PushAnswer(IDOK);
    f.prompts.PushAnswer(IDNO);
    f.prompts.PushAnswer(IDYES);
    d->DoModal();
    const std::vector<std::string> expected = {
        "Please select Recipe.",
        "Please select Recipe.",
        "The recipe is not made.",
        "There is no put Recipe.",
        "Because the Recipe is used with sensor 7,\n Recipe cannot be deleted. ",
        "Recipe is not put on default Recipe region.",
        "Recipe is not put on default Recipe region.",
        "No3 is not made.",
        "Default Recipe cannot be deleted.",
        "Because the Recipe is used with sensor 7,\n Recipe cannot be deleted. ",
        "May I delete Recipe No2 ?",
        "May I delete Recipe No2 ?",
        "The recipe is not made.",
        "There is no put Recipe.",
    };
    EXPECT_EQ(f.boxes(), expected);
    EXPECT_EQ(f.app->Recipe(9).nameText(), "Copy of Source");
    EXPECT_EQ(f.app->Recipe(9).mode, ModeTrend);
    EXPECT_TRUE(f.app->Recipe(2).isEmpty());
    EXPECT_TRUE(f.app->Recipe(11).isEmpty());
    EXPECT_TRUE(f.app->Recipe(70).isEmpty());
    EXPECT_EQ(d->m_bRecipesChanged, 1);
}

TEST(RecipeSelector, PasteOntoABlankRowSearchesUserSlots) {
    Fixture f;
    f.make(0, ModeScan, 0, "A");
    auto d = f.dialog();
    d->m_nSensorNo = 1;
    d->m_bChooseForSensor = 1;
    d->m_bSelectableOnly = 1;
    f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(0);
        dlg.OnRecipeCopy();
        dlg.FocusBlankRow(0);
        dlg.OnRecipePaste();
    });
    EXPECT_EQ(f.app->Recipe(1).nameText(), "Copy of A");
}

TEST(RecipeSelector, ViewOnlyApplyChoosesTheSlotWithoutWritingBack) {
    Fixture f;
    f.make(4, ModeScan, 0, "Used elsewhere");
    f.connect(9, 4);
    f.results = {3};
    f.edit = [](RecipeRecord& r) { r.setName("changed"); };
    auto d = f.dialog();
    d->m_nSensorNo = 1;
    d->m_bChooseForSensor = 1;
    const int rc = f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(4);
        dlg.OnRecipeEdit();
    });
    ASSERT_EQ(f.runs.size(), 1u);
    EXPECT_EQ(f.runs[0].openMode, 3);
    EXPECT_EQ(f.runs[0].title, "Recipe for Sensor1   Recipe cannot be edited.");
    EXPECT_EQ(rc, IDOK);
    EXPECT_EQ(d->m_nCurrentSlot, 4);
    EXPECT_EQ(f.app->Recipe(4).nameText(), "Used elsewhere");
    EXPECT_EQ(d->m_bRecipesChanged, 0);
}

TEST(RecipeSelector, EditingAnotherTypesRecipeKeepsItsType) {
    Fixture f;
    f.make(4, ModeScan, 1, "PNQ recipe");
    f.app->Recipe(4).modelCode = HeadPNQ;
    f.results = {1};
    f.edit = [](RecipeRecord& r) { r.setName("edited"); };
    auto d = f.dialog();
    d->m_nSensorNo = 1;
    d->m_nSensorType = 0;
    d->m_bChooseForSensor = 1;
    f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(4);
        dlg.OnRecipeEdit();
    });
    ASSERT_EQ(f.runs.size(), 1u);
    EXPECT_EQ(f.runs[0].openMode, 4);
    EXPECT_EQ(f.runs[0].sensorType, 1);
    EXPECT_EQ(f.app->Recipe(4).nameText(), "edited");
    EXPECT_EQ(f.app->Recipe(4).sensorType, 1);
    EXPECT_EQ(f.app->Recipe(4).modelCode, HeadPNQ);
}

TEST(RecipeSelector, ApplyOfARecipeForTheSensorClosesWithIt) {
    Fixture f;
    f.make(4, ModeTrend, 0, "Mine");
    f.results = {3};
    auto d = f.dialog();
    d->m_nSensorNo = 1;
    d->m_bChooseForSensor = 1;
    const int rc = f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(4);
        dlg.OnListDblClick();
    });
    ASSERT_EQ(f.runs.size(), 1u);
    EXPECT_EQ(f.runs[0].openMode, 0);
    EXPECT_EQ(f.runs[0].title, "Recipe for Sensor1");
    EXPECT_EQ(rc, IDOK);
    EXPECT_EQ(d->m_nCurrentSlot, 4);
    EXPECT_EQ(d->m_bRecipesChanged, 1);
}

TEST(RecipeSelector, DoubleClickOnAnEmptyDefaultSlotIsRefused) {
    Fixture f;
    auto d = f.dialog();
    f.run(*d, [](CDlgRcpSelect& dlg) {
        dlg.FocusSlot(75);
        dlg.OnListDblClick();
        dlg.FocusSlot(75);
        dlg.OnRecipeEdit();
    });
    EXPECT_EQ(f.boxes(), (std::vector<std::string>{"New Recipe cannot be made for default Recipe region.",
                                                   "It is not possible to make in the default recipe area."}));
    EXPECT_TRUE(f.runs.empty());
}

TEST(RecipeSelector, ChooseForSensorCallTakesTheProfileFilterAndReturnsTheChoice) {
    Fixture f;
    f.make(3, ModeTrend, 0, "Trend A");
    f.make(4, ModeScan, 1, "Other type");
    f.app->RecipeSelect = 1;
    f.prompts.PushDialogAction([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgRcpSelect&>(d);
        EXPECT_EQ(dlg.RowSlots(), (std::vector<int>{3, 60, -1, -1})) << "filtered by the profile's value";
        uitest::click(&dlg, 2554);
        dlg.FocusSlot(3);
        dlg.OnOK();
        return IDCANCEL;
    });
    ChooseRecipeRequest q;
    q.sensor = 2;
    q.current = 3;
    const ChooseRecipeResult r = ChooseRecipeForSensor(*f.app, q);
    EXPECT_EQ(r.dialogResult, IDOK);
    EXPECT_EQ(r.chosen, 3);
    EXPECT_TRUE(r.otherSensors);
    EXPECT_FALSE(r.recipesChanged);
}

TEST(ArCoefficient, RangeZeroToFiveHundred) {
    struct Case {
        const char* text;
        bool accepted;
        int value;
    } const cases[] = {{"0", true, 0}, {"500", true, 500}, {"-1", false, 7}, {"501", false, 7}, {"x", false, 7}};
    for (const auto& c : cases) {
        plat::ui::ScriptedBackend prompts;
        plat::ui::SetPromptBackend(&prompts);
        int value = 7;
        prompts.PushDialogAction([&](QDialog& dlg) {
            uitest::typeText(&dlg, 1581, c.text);
            uitest::click(&dlg, 1);
            return IDCANCEL;
        });
        const bool ok = RunArCoefficient(value);
        EXPECT_EQ(ok, c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        bool rangeMessage = false;
        for (const auto& r : prompts.Records())
            if (r.text == "Enter an integer between 0 and 500." || r.text == "Enter an integer.") rangeMessage = true;
        EXPECT_EQ(rangeMessage, !c.accepted) << c.text;
        plat::ui::SetPromptBackend(nullptr);
    }
}

}  // namespace
