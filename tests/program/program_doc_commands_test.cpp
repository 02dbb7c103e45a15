// A connected sensor's document commands in the program: Ctrl+R and Ctrl+C
// open the recipe selector and the Control Panel, a recipe chosen there
// reaches the simulated unit, the view's links open the recipe display and
// the comment, and the commands follow the document's enabling rules in the
// real window (menu 129 and the Recipe setting bar).
#include <gtest/gtest.h>

#include <cerrno>

#include <QAction>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "mainframe/control_panel.h"
#include "mainframe/main_frame.h"
#include "mainframe/small_dialogs.h"
#include "platform/core/text_file.h"
#include "platform/ui/prompts.h"
#include "program/doc_command_set.h"
#include "recipes/dialogs/recipe_select_dialog.h"
#include "recipes/editor/recipe_editor_dialog.h"
#include "sensorwindow/bars.h"
#include "sensorwindow/child_frame.h"
#include "tests/sensorlink/connect_test_support.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/ui_test_util.h"
#include "view/varnix_view.h"
#include "view/view_state.h"

using sensorwindow::CChildFrame;

namespace {

class DocCommandsProgram : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startProgram("doccommands"));
        app.SensorTypes[0] = connecttest::MakeType("TVL100M", 1, 100, 60);
        app.SensorTypes[1] = connecttest::MakeType("PNQ300", 2, 300, 61);
        app.SensorTypeCount = 2;
        connecttest::MakeScanRecipe(app.Recipe(60), 0, 1, 100);
        connecttest::MakeScanRecipe(app.Recipe(61), 1, 1, 300);
        // A user recipe of the sensor's type: masses 2 to 50.
        connecttest::MakeScanRecipe(app.Recipe(5), 0, 2, 50);
        std::strcpy(app.Recipe(5).name, "Short scan");
        app.Recipe(5).degasMaxPower = 50;   // what the editor accepts
        app.Recipe(5).degasSendCount = 10;
        app.Recipe(5).scanSamplingTenths = 10;
        app.Recipe(5).trendSamplingTenths = 10;
        useSensor(1, 0, 60);
        useSensor(2, 0, 60);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1(2));
    }
    // The frames unit `n` received from `mark` on.
    std::vector<std::string> sentSince(std::size_t mark, int n = 1) {
        const auto all = sim.commands(n);
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }
    // The dialog templates opened so far.
    std::vector<int> dialogsShown() {
        std::vector<int> out;
        for (const auto& r : prompts.Records())
            if (r.kind == plat::ui::PromptRecord::Kind::Dialog)
                out.push_back(r.dialogId);
        return out;
    }
    // Types a key into the sensor window's view, as the user would.
    void key(int k, Qt::KeyboardModifiers mods) {
        QWidget* target = window(1)->GetActiveView() ? static_cast<QWidget*>(window(1)->GetActiveView())
                                                     : static_cast<QWidget*>(window(1));
        QTest::keyClick(target, Qt::Key(k), mods);
        uitest::processEvents();
    }
    bool enabled(int id) { return program->Frame()->QueryCommand(id).enabled; }
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The shipped TVL100M from the shipped defaults, connected.
class ShippedDocCommands : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(connectShippedTvl100m("doccommandsshipped"));
        prompts.ClearRecords();
    }
};

}  // namespace

// The unit refuses the SEM hours: the panel reports it and skips the rest of
// its set-up, and Set still takes the panel's values, the document's
// voltage among them.
TEST_F(ShippedDocCommands, ControlPanelSetsAfterARefusedOnTimeQuery) {
    sim.addFault({1, "LS", sensorsim::FaultKind::Nak, -1});
    CVarnixMVXDoc& doc = window(1)->Document();
    const int setting = doc.SemVoltageSetting;
    int result = -1;
    float volts = 0;
    std::string hours;
    prompts.PushAnswer(plat::ui::IDOK);  // the communication error
    prompts.PushDialogAction([&](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        hours = p.GetDlgItemText(1015) + p.GetDlgItemText(1016);  // the hours texts
        EXPECT_TRUE(uitest::click(&p, plat::ui::IDOK));  // Set
        result = p.result();
        volts = p.m_fSemVolt;
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    uitest::processEvents();
    EXPECT_TRUE(contains(sim.commands(1), "LS"));
    EXPECT_EQ(hours, "");
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_GE(volts, float(doc.SensorTypeCopy.semVoltLow));
    EXPECT_LE(volts, float(doc.SensorTypeCopy.semVoltHigh));
    EXPECT_EQ(doc.SemVoltageSetting, setting);
    std::vector<std::string> texts;
    for (const auto& b : boxes())
        texts.push_back(b.caption + ": " + b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Communication error: Sensor1\nThe communication error occurred in the LS command."}));
}

// While alive, no file this process writes may grow past `bytes`: a
// longer write fails as on a full volume, for the superuser as for anyone.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &kept_);
        keptHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = kept_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &kept_);
        std::signal(SIGXFSZ, keptHandler_);
    }
    bool set() const { return set_; }

private:
    rlimit kept_{};
    void (*keptHandler_)(int) = nullptr;
    bool set_ = false;
};

// A recipe pasted in the sensor window's selector while the recipe file
// cannot be written: the operator is told, the file keeps what it held and
// the table keeps the pasted recipe.
TEST_F(ShippedDocCommands, ARecipePastedWhileTheRecipeFileCannotBeWrittenIsReported) {
    const std::string rcp = app.RcpFile();
    const auto before = plat::readFileBytes(rcp);
    ASSERT_TRUE(before);
    const int source = window(1)->Document().RecipeNumber;
    int target = -1;
    for (int slot = 0; slot < 60 && target < 0; ++slot)
        if (app.Recipe(slot).isEmpty())
            target = slot;
    ASSERT_GE(target, 0);
    prompts.PushDialogAction([&](QDialog& q) {
        auto& sel = dynamic_cast<recipes::CDlgRcpSelect&>(q);
        sel.FocusSlot(source);
        sel.OnRecipeCopy();
        // The sensor's list shows its own recipes and blank rows below them:
        // a paste there fills the first free slot.
        sel.FocusBlankRow(0);
        sel.OnRecipePaste();
        return plat::ui::IDCANCEL;
    });
    {
        FileSizeLimit full(before->size() / 2);
        ASSERT_TRUE(full.set());
        ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdSelectRecipe));
        uitest::processEvents();
    }
    std::vector<std::string> texts;
    for (const auto& b : boxes())
        texts.push_back(b.caption + ": " + b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Recipe file error: The recipe file " + rcp + " could not be written.\n" +
                                               std::strerror(EFBIG)}));
    const auto after = plat::readFileBytes(rcp);
    ASSERT_TRUE(after);
    EXPECT_TRUE(*after == *before);
    EXPECT_FALSE(app.Recipe(target).isEmpty());
    EXPECT_EQ(app.Recipe(target).mode, app.Recipe(source).mode);
}

TEST_F(DocCommandsProgram, CtrlRChoosesARecipeThatIsDownloaded) {
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<recipes::CDlgRcpSelect&>(q);
        EXPECT_EQ(d.GetWindowText(), "Select Recipe Sensor 1");
        EXPECT_EQ(d.m_nCurrentSlot, 60);
        d.FocusSlot(5);
        d.OnOK();
        return plat::ui::IDOK;
    });
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(dialogsShown(), (std::vector<int>{134}));
    CVarnixMVXDoc& doc = window(1)->Document();
    EXPECT_EQ(doc.RecipeNumber, 5);
    EXPECT_EQ(app.Sensor[1].RecipeNo[0], 5);
    EXPECT_STREQ(doc.RecipeName.c_str(), "Short scan");
    EXPECT_TRUE(contains(sentSince(mark), "G0FM002LM050SD1EE70")) << ::testing::PrintToString(sentSince(mark));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DocCommandsProgram, ARecipeOfferedToTheOtherSensorsReachesThem) {
    services->ConnectSensor(2);
    ASSERT_NE(window(2), nullptr);
    window(1)->MDIActivate();
    uitest::processEvents();
    const std::size_t mark2 = sim.commands(2).size();
    prompts.ClearRecords();
    prompts.PushDialogAction([](QDialog& q) {
        auto& d = dynamic_cast<recipes::CDlgRcpSelect&>(q);
        d.FocusSlot(5);
        d.CheckDlgButton(2554, 1);
        d.OnChangeOtherSensors();
        d.OnOK();
        return plat::ui::IDOK;
    });
    prompts.PushAnswer(plat::ui::IDYES);
    key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Confirmation");
    EXPECT_EQ(app.Link[2].Doc->RecipeNumber, 5);
    EXPECT_TRUE(contains(sentSince(mark2, 2), "G0FM002LM050SD1EE70"));
}

TEST_F(DocCommandsProgram, CtrlCOpensTheControlPanelThatReadsTheOnTimes) {
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([](QDialog& q) {
        EXPECT_NE(dynamic_cast<CDlgConPane*>(&q), nullptr);
        return plat::ui::IDCANCEL;
    });
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dialogsShown(), (std::vector<int>{131}));
    const auto sent = sentSince(mark);
    EXPECT_TRUE(contains(sent, "LF1"));
    EXPECT_TRUE(contains(sent, "LS"));
}

TEST_F(DocCommandsProgram, ControlPanelSetSendsTheConditions) {
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([](QDialog& q) {
        auto& p = dynamic_cast<CDlgConPane&>(q);
        p.m_nAmpGain = 2;
        p.UpdateData(false);
        return plat::ui::IDOK;
    });
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorconnect::kCmdControlPanel));
    EXPECT_EQ(window(1)->Document().AmplificationSelect, 2);
    EXPECT_TRUE(contains(sentSince(mark), "RH8"));
}

TEST_F(DocCommandsProgram, TheViewOpensTheRecipeDisplayAndTheComment) {
    app.Recipe(60).defaultRecipe = 1;
    prompts.PushDialogAction([](QDialog& q) {
        auto& e = dynamic_cast<recipes::CDlgRcpEdit&>(q);
        EXPECT_EQ(e.GetWindowText(), "Recipe for Sensor1   Default Recipe cannot be edited.");
        EXPECT_EQ(e.m_nOpenMode, 7);
        return plat::ui::IDCANCEL;
    });
    window(1)->ShowRecipe();
    prompts.PushDialogAction([](QDialog& q) {
        auto& c = dynamic_cast<CDlgCmntInput&>(q);
        c.SetDlgItemText(1153, "after bake-out");
        return plat::ui::IDOK;
    });
    window(1)->InputComment();
    EXPECT_EQ(dialogsShown(), (std::vector<int>{135, 180}));
    EXPECT_EQ(window(1)->Document().Comment, "after bake-out");
}

TEST_F(DocCommandsProgram, AnEditableRecipeAppliedFromItsDisplayIsDownloaded) {
    // A user recipe of the sensor: the display offers Apply.
    app.Recipe(7) = app.Recipe(5);
    CVarnixMVXDoc& doc = window(1)->Document();
    doc.RecipeNumber = 7;
    doc.AppliedRecipe = app.Recipe(7);
    app.Sensor[1].RecipeNo[0] = 7;
    const std::size_t mark = sim.commands(1).size();
    prompts.PushDialogAction([](QDialog& q) {
        auto& e = dynamic_cast<recipes::CDlgRcpEdit&>(q);
        EXPECT_EQ(e.GetWindowText(), "Recipe for Sensor1");
        EXPECT_EQ(e.m_nOpenMode, 2);
        EXPECT_EQ(e.GetDlgItemText(1), "Apply");
        return recipes::kEditorStoreAndUse;
    });
    ASSERT_TRUE(window(1)->FindToolBar(sensorwindow::IDR_RECIPE_BAR)->Click(sensorconnect::kCmdShowRecipe));
    EXPECT_EQ(dialogsShown(), (std::vector<int>{135}));
    EXPECT_TRUE(contains(sentSince(mark), "G0FM002LM050SD1EE70")) << ::testing::PrintToString(sentSince(mark));
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
}

// A calculated value named and switched on in the recipe display joins the
// legend of the trend beside the spectrum as soon as the window repaints,
// though the recipe's mass range stays the same.
TEST_F(DocCommandsProgram, ACalculatedValueAppliedFromTheRecipeDisplayJoinsTheLegend) {
    app.Recipe(7) = app.Recipe(5);
    CVarnixMVXDoc& doc = window(1)->Document();
    doc.RecipeNumber = 7;
    doc.AppliedRecipe = app.Recipe(7);
    app.Sensor[1].RecipeNo[0] = 7;
    // The operator's display choice: the trend beside the spectrum, with values.
    view::TwoGraphs(doc) = 1;
    view::NumericDisplay(doc, 0) = 1;
    program->Frame()->resize(1280, 860);
    window(1)->SubWindow()->showMaximized();
    CVarnixMVXView* v = window(1)->GraphView();
    ASSERT_NE(v, nullptr);
    auto legendRows = [&] {
        v->Invalidate();
        v->RedrawNow();
        uitest::processEvents();
        std::vector<std::string> rows;
        for (int i = 0; i < v->LvItemCount(view::IDC_LEGEND_SELECT); ++i)
            rows.push_back(v->LvGetItemText(view::IDC_LEGEND_SELECT, i, 0));
        return rows;
    };
    const auto before = legendRows();
    ASSERT_EQ(before.size(), 49u);  // m/z 2 to 50
    prompts.PushDialogAction([](QDialog& q) {
        auto& e = dynamic_cast<recipes::CDlgRcpEdit&>(q);
        recipes::CalcDefinition& c = e.Working().calcDefinitions[0];
        c.defined = 1;
        std::strcpy(c.formula, "A/B");
        std::strcpy(c.description, "H2O/N2");
        c.operand[0] = 18;
        c.operand[1] = 28;
        e.Values().calcActive = 1;
        return recipes::kEditorStoreAndUse;
    });
    ASSERT_TRUE(window(1)->FindToolBar(sensorwindow::IDR_RECIPE_BAR)->Click(sensorconnect::kCmdShowRecipe));
    for (const auto& b : boxes())
        ADD_FAILURE() << b.caption << ": " << b.text;
    ASSERT_EQ(doc.AppliedRecipe.calcActive, 1);
    const auto after = legendRows();
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(after.back(), " H2O/N2");
}

TEST_F(DocCommandsProgram, MenuItemsAndTheirRules) {
    auto* frame = program->Frame();
    frame->UpdateMenu();
    for (int id : {32772, 32773, 32842, 32844, 32845, 32872, 32881, 32883})
        EXPECT_NE(frame->MenuAction(id), nullptr) << id;
    ASSERT_NE(frame->MenuAction(32772), nullptr);
    EXPECT_EQ(frame->MenuAction(32772)->text().toStdString(), "&Control Panel...\tCtrl+C");
    EXPECT_EQ(frame->MenuAction(32773)->text().toStdString(), "&Recipe...\tCtrl+R");
    EXPECT_EQ(frame->MenuAction(32878), nullptr);  // the host-link setting has no item

    CVarnixMVXDoc& doc = window(1)->Document();
    plat::ui::ToolBar* bar = window(1)->FindToolBar(sensorwindow::IDR_RECIPE_BAR);
    ASSERT_NE(bar, nullptr);
    auto barEnabled = [&] {
        bar->UpdateButtons();
        return bar->Button(sensorconnect::kCmdShowRecipe)->isEnabled();
    };
    EXPECT_TRUE(enabled(32772));
    EXPECT_TRUE(enabled(32773));
    EXPECT_TRUE(barEnabled());
    // The protection settings of an idle sensor whose head has the gauge.
    for (int id : {32844, 32845, 32872, 32881})
        EXPECT_TRUE(enabled(id)) << id;
    struct Case {
        const char* what;
        std::function<void()> set, undo;
        std::vector<int> grey;
    } cases[] = {
        {"Calibration mode", [&] { doc.MeasurementMode = 4; }, [&] { doc.MeasurementMode = 1; }, {32842}},
        {"settings locked", [&] { app.SettingsLocked = 1; }, [&] { app.SettingsLocked = 0; },
         {32772, 32773, 32812, 32842}},
    };
    for (const Case& c : cases) {
        c.set();
        for (int id : c.grey)
            EXPECT_FALSE(id == 32812 ? barEnabled() : enabled(id)) << c.what << " " << id;
        c.undo();
        for (int id : c.grey)
            EXPECT_TRUE(id == 32812 ? barEnabled() : enabled(id)) << c.what << " " << id;
    }
    // The host-link setting follows the link's switch.
    EXPECT_FALSE(enabled(32878));
    app.TavikFlag = 1;
    EXPECT_TRUE(enabled(32878));
}

namespace {

// The shipped TVL100M on its shipped Scan recipe, connected from the shipped
// program folder.
class ShippedControlPanel : public testsupport::SimProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(useShippedFolder("doccommands-shipped"));
        app.LoadGasNames();
        ASSERT_NO_FATAL_FAILURE(startProgramIn(dir));
        useSensor(1, 0, kShippedScan);
        ASSERT_NO_FATAL_FAILURE(connectActiveSensor1());
    }
    // Ctrl+C on the window's view: the panel's controls of `ids` that it
    // opens with enabled (then Cancel). With `refusedQuery` the unit refuses
    // an ON-time query, whose box is answered.
    std::vector<int> panelEnabled(const std::vector<int>& ids, bool refusedQuery = false) {
        std::vector<int> on;
        bool opened = false;
        if (refusedQuery)
            prompts.PushAnswer(plat::ui::IDOK);
        prompts.PushDialogAction([&](QDialog& q) {
            auto& p = dynamic_cast<CDlgConPane&>(q);
            opened = true;
            for (int id : ids)
                if (p.IsDlgItemEnabled(id))
                    on.push_back(id);
            return plat::ui::IDCANCEL;
        });
        QTest::keyClick(static_cast<QWidget*>(window(1)->GetActiveView()), Qt::Key_C, Qt::ControlModifier);
        uitest::processEvents();
        EXPECT_TRUE(opened) << "Ctrl+C opens the Control Panel";
        return on;
    }
    static constexpr int kShippedScan = 60;
};

}  // namespace

// With the filament lit (FIL from the window's menu) the Control Panel
// offers no other filament, collector, gain or FIL-button parts and no
// "FIL Reset"; with it off it offers them.
TEST_F(ShippedControlPanel, ControlPanelWithTheFilamentLitGreysTheFilamentChoices) {
    enum : int { kFilReset = 3, kFil = 1010, kRf = 1009, kSem = 1011, kFil1 = 1007, kFil2 = 1008, kSemRadio = 1004,
                 kFcRadio = 1005, kGainAuto = 1231, kGain5 = 1232, kGain8 = 1233, kGain12 = 1234 };
    const std::vector<int> locked = {kFil,      kRf,       kSem,      kFil1,  kFil2,  kSemRadio,
                                     kFcRadio,  kGainAuto, kGain5,    kGain8, kGain12, kFilReset};
    const std::vector<int> off = panelEnabled(locked);
    for (int id : {kFil, kRf, kFil1, kSemRadio, kGainAuto, kFilReset})
        EXPECT_NE(std::find(off.begin(), off.end(), id), off.end()) << id << " offered with the filament off";

    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(window(1)->FilChecked());
    EXPECT_EQ(panelEnabled(locked), std::vector<int>{}) << "the filament lit";
    EXPECT_TRUE(boxes().empty());
}

// The unit refuses the SEM hours and the panel ends its set-up early: the
// FIL and SEM resets still follow the lit filament and the measurement.
TEST_F(ShippedControlPanel, ResetsFollowTheFilamentAndTheMeasurementAfterARefusedOnTimeQuery) {
    enum : int { kFilReset = 3, kSemReset = 4 };
    sim.addFault({1, "LS", sensorsim::FaultKind::Nak, -1});
    CVarnixMVXDoc& doc = window(1)->Document();
    const std::vector<int> resets = {kFilReset, kSemReset};
    std::map<std::string, std::vector<int>> offered;
    offered["filament off"] = panelEnabled(resets, true);
    ASSERT_TRUE(testsupport::ClickFil(*program, *services));
    ASSERT_TRUE(window(1)->FilChecked());
    offered["filament lit"] = panelEnabled(resets, true);
    ASSERT_TRUE(program->Frame()->ClickMenu(sensorwindow::ID_MEASUREMENT_START_STOP));
    ASSERT_TRUE(waitFor([&] { return doc.MeasuringFlag.load() != 0; }));
    offered["measuring"] = panelEnabled(resets, true);

    const std::map<std::string, std::vector<int>> expected = {
        {"filament off", {kFilReset, kSemReset}}, {"filament lit", {kSemReset}}, {"measuring", {}}};
    EXPECT_EQ(offered, expected);
    long refusals = 0;
    for (const auto& b : boxes())
        refusals += b.text == "Sensor1\nThe communication error occurred in the LS command.";
    EXPECT_EQ(refusals, 3);
}
