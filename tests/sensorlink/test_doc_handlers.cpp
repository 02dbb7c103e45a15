// The setting commands of a connected sensor's document, with scripted dialogs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "sensorlink/connect/doc_handlers.h"
#include "sensorlink/connect/protection_dialogs.h"
#include "tests/sensorlink/connect_test_support.h"

using namespace connecttest;
using namespace sensorconnect;

namespace {

// Dialogs that answer from the test's script.
struct ScriptedDialogs final : HandlerDialogs {
    // Every command has its dialog by default, so a test only touches this set when it checks how
    // a missing dialog disables a command.
    std::set<int> available{kCmdControlPanel, kCmdTpInterlock, kCmdTpSetpoint, kCmdSemInterlock, kCmdTpCoefficient,
                            kCmdAnalyzerProtect, kCmdInputComment, kCmdTavikSetting, kCmdShowRecipe, kCmdSelectRecipe};
    // A script left empty counts as Cancel: each override tests the function before calling it,
    // because calling an empty std::function throws.
    std::function<bool(ControlPanelData&)> controlPanel;
    std::function<bool(PressureSettingData&)> pressure;
    // One script answers three dialogs: the coefficient, the comment and the Tavik setting. A test
    // that runs more than one of them must tell them apart itself.
    std::function<bool(std::string&)> text;
    std::function<bool(AnalyzerProtectData&)> protect;
    std::function<EditorResult(RecipeEditorRequest&)> editor;
    // Any negative number stands for a selector closed without a choice. The two flags below are
    // reported independently of it, so a cancelled selector can still say that recipes changed.
    int chosenRecipe = -1;
    bool otherSensors = false, recipesChanged = false;
    // What the handlers passed in, in call order: pressure texts, coefficient texts and recipe
    // editor titles share this one list, so back() is the latest of any of them.
    std::vector<std::string> shown;

    bool Has(int id) const override { return available.count(id) != 0; }
    bool ControlPanel(ControlPanelData& d) override { return controlPanel && controlPanel(d); }
    bool PressureSetting(PressureSettingData& d) override {
        // Recorded before the script runs, because the script overwrites the same field with the
        // typed answer.
        shown.push_back(d.Pressure);
        return pressure && pressure(d);
    }
    bool TpCoefficient(int, std::string& t) override {
        shown.push_back(t);
        return text && text(t);
    }
    bool AnalyzerProtect(AnalyzerProtectData& d) override { return protect && protect(d); }
    bool Comment(std::string& t) override { return text && text(t); }
    bool TavikSetting(int, std::string& t) override { return text && text(t); }
    EditorResult RecipeEditor(RecipeEditorRequest& r) override {
        shown.push_back(r.Title);
        return editor ? editor(r) : EditorResult::Cancel;
    }
    void RecipeSelector(const RecipeSelectorRequest&, RecipeSelectorResult& out) override {
        out.Chosen = chosenRecipe;
        out.OtherSensors = otherSensors;
        out.RecipesChanged = recipesChanged;
    }
};

// Fixture with one connected sensor and its command handlers, which talk to scripted dialogs above
// and a simulated unit below. Tests call connect() first, then set document state and scripts, run
// a handler, and compare the boxes, events and commands it caused.
class Handlers : public ConnectFixture {
protected:
    void connect(int n = 1) {
        // At least four units are simulated, and more when a higher sensor number is asked for:
        // connect(1) starts 4, connect(5) starts 5.
        start(n < 4 ? 4 : n);
        ASSERT_TRUE(connector->ConnectSensor(n));
        ops = connector->Ops(n);
        ASSERT_NE(ops, nullptr);
        handlers = std::make_unique<DocCommandHandlers>(*app, *ops, env, dialogs);
        // Connecting sends commands of its own. Both records are emptied here so that a test can
        // compare exact lists and counts of what its handler did.
        sim.clearReceived();
        env.boxes.clear();
    }
    void TearDown() override {
        // The handlers were built on the app and the sensor's ops, so they go before the base
        // fixture is torn down.
        handlers.reset();
        ConnectFixture::TearDown();
    }
    ScriptedDialogs dialogs;
    DocCommandOps* ops = nullptr;
    std::unique_ptr<DocCommandHandlers> handlers;
};

}  // namespace

TEST_F(Handlers, CommandsWithoutTheirDialogAreDisabled) {
    connect();
    dialogs.available = {kCmdTpInterlock};
    EXPECT_TRUE(handlers->IsEnabled(kCmdTpInterlock));
    EXPECT_FALSE(handlers->IsEnabled(kCmdControlPanel));
    // This command needs two things, its dialog and the host data link. With the dialog present,
    // the flag alone decides the next two results.
    dialogs.available.insert(kCmdTavikSetting);
    EXPECT_FALSE(handlers->IsEnabled(kCmdTavikSetting));  // host data link off
    app->TavikFlag = 1;
    EXPECT_TRUE(handlers->IsEnabled(kCmdTavikSetting));
}

TEST_F(Handlers, TpInterlockInTorrIsStoredInPaAndSentRounded) {
    connect();
    app->PressUnit = 1;
    // The typed text has no leading blank, and the fake dialog recorded its input before this
    // script ran. The text checked at the end therefore comes from the handler's own formatting.
    dialogs.pressure = [](PressureSettingData& d) {
        d.Pressure = "1.50e-02";
        d.Active = 1;
        return true;
    };
    handlers->OnTpInterlock();
    // 1.50e-02 Torr times 133.32 is 1.9998 Pa. The state keeps that value, while the command
    // carries three digits and the negative exponent: 1.9998 rounds to 2.00e-0, hence 200 and 0.
    EXPECT_NEAR(ops->State().TpInterlockPressure, 1.9998, 1e-4);
    EXPECT_EQ(sim.commands(1), (std::vector<std::string>{"TP2000"}));
    // Shown in Torr after one leading blank, with a two-digit exponent.
    EXPECT_EQ(dialogs.shown.back(), " 1.50e-02");
}

TEST_F(Handlers, SetpointAndSemInterlockRefusedWhileMeasuring) {
    connect();
    app->Link[1].Doc->MeasuringFlag = 1;
    dialogs.pressure = [](PressureSettingData& d) {
        d.Pressure = "5e-3";
        return true;
    };
    // The script would accept 5e-3, so an unchanged setpoint proves that the refusal came before
    // any value was stored.
    const float before = ops->State().TpSetpointPressure;
    handlers->OnTpSetpoint();
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].text, "Condition cannot be set.");
    EXPECT_EQ(env.boxes[0].caption, "Total pressure setpoint setting");
    EXPECT_EQ(ops->State().TpSetpointPressure, before);
    handlers->OnSemInterlock();
    // The boxes add up over the test, so the second refusal is entry 1, and the count staying at 2
    // further down shows that the interlock raised none.
    ASSERT_EQ(env.boxes.size(), 2u);
    EXPECT_EQ(env.boxes[1].caption, "SEM Interlock");
    // The interlock may change during a measurement.
    handlers->OnTpInterlock();
    EXPECT_EQ(env.boxes.size(), 2u);
    EXPECT_FLOAT_EQ(ops->State().TpInterlockPressure, 5e-3f);
    // Three digits and the negative exponent again: 5.00e-3 becomes 500 and 3.
    EXPECT_TRUE(contains(sim.commands(1), "TP5003"));
}

TEST_F(Handlers, SampleCountIsLimited) {
    connect();
    app->TavikFlag = 1;
    env.hostCounts[1] = 7;
    // The accepted range is 1 to 99, and text without a number ends at the lower limit. The rows
    // depend on their order, since each starts from the count the previous one left: the dialog
    // shows 7, 1, 99, then 42.
    for (const auto& row : std::vector<std::pair<std::string, int>>{{"0", 1}, {"250", 99}, {"42", 42}, {"abc", 1}}) {
        const std::string in = row.first;
        const int out = row.second;
        std::string shown;
        dialogs.text = [in, &shown](std::string& t) {
            shown = t;
            t = in;
            return true;
        };
        // Taken before the handler runs, because the handler overwrites the count.
        const int before = env.hostCounts[1];
        handlers->OnTavikSetting();
        // The dialog shows the link's count and hands the new one back to it.
        EXPECT_EQ(shown, std::to_string(before)) << in;
        EXPECT_EQ(env.hostCounts[1], out) << in;
    }
}

TEST_F(Handlers, ControlPanelForAHeadWithoutSem) {
    connect();
    CVarnixMVXDoc& d = *app->Link[1].Doc;
    // The document is put in a state that a head without SEM cannot have: collector 0 and filament
    // button option 2 switched on. The handler has to correct both before it opens the panel.
    d.SensorTypeCopy.semPresent = 0;
    d.CollectorSelect = 0;
    d.FilamentButtonOption[2] = 1;
    ControlPanelData seen;
    dialogs.controlPanel = [&](ControlPanelData& c) {
        // Copied before the script changes anything, so the checks on it see what the handler
        // offered and not the answer.
        seen = c;
        c.Amplification = 2;
        return true;
    };
    int onTimesRefreshed = 0;
    handlers->Links.refreshOnTimes = [&] { ++onTimesRefreshed; };
    handlers->OnControlPanel();
    EXPECT_EQ(onTimesRefreshed, 1);
    EXPECT_EQ(seen.Collector, 1);
    EXPECT_EQ(seen.FilButton[2], 0);
    // The correction must also reach the sensor's stored settings, not just the data shown in the
    // panel.
    EXPECT_EQ(app->Sensor[1].FilButton[2], 0);
    EXPECT_EQ(d.AmplificationSelect, 2);
    const auto c = sim.commands(1);
    EXPECT_TRUE(contains(c, "SF"));
    EXPECT_TRUE(contains(c, "RH8"));
    EXPECT_EQ(app->Sensor[1].AmpRange, 2);
}

TEST_F(Handlers, ControlPanelOkRebuildsTheHostHeaderInTrendWithTheLinkOn) {
    connect();
    CVarnixMVXDoc& d = *app->Link[1].Doc;
    dialogs.controlPanel = [](ControlPanelData&) { return true; };
    // The first two cases each lack one of the two conditions, the link flag or mode 2. Only both
    // together build the header.
    struct Case {
        int tavik, mode;
        bool built;
    } cases[] = {{0, 2, false}, {1, 1, false}, {1, 2, true}};
    for (const auto& c : cases) {
        app->TavikFlag = c.tavik;
        d.MeasurementMode = c.mode;
        // Without this, a header event from an earlier round would satisfy a later one.
        env.events.clear();
        handlers->OnControlPanel();
        EXPECT_EQ(env.hasEvent("header:1"), c.built) << c.tavik << " " << c.mode;
    }
}

TEST_F(Handlers, AnalyzerProtectCopiesToSensorsWithTheSameRecipe) {
    start(3);
    for (int n = 1; n <= 3; ++n)
        ASSERT_TRUE(connector->ConnectSensor(n));
    // Gives sensor 3 a recipe number of its own. Sensor 2 keeps the one it shares with sensor 1
    // and so receives the copy.
    app->Link[3].Doc->RecipeNumber = 62;
    // The fixture's connect() handles a single sensor, so this test builds its own handlers for
    // sensor 1. They end with the test body, before TearDown runs.
    DocCommandHandlers h(*app, *connector->Ops(1), env, dialogs);
    dialogs.protect = [](AnalyzerProtectData& a) {
        a.Rows[0].Mass = 44;
        a.Scan = 0;
        a.ApplyToOthers = true;
        return true;
    };
    h.OnAnalyzerProtect();
    EXPECT_EQ(app->Link[2].Doc->ImAiTable[0].Mass, 44);
    EXPECT_EQ(app->Link[2].Doc->Extension<ConnectDocState>().AnaPipeProtectScan, 0);
    EXPECT_NE(app->Link[3].Doc->ImAiTable[0].Mass, 44);
}

TEST_F(Handlers, RecipeDisplayTitles) {
    connect(5);
    CVarnixMVXDoc& d = *app->Link[5].Doc;
    bool editable = false;
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5");
    EXPECT_TRUE(editable);
    // Sensor 6 connected with the same recipe does not count, sensor 2 does.
    app->Link[6].Connected = 1;
    app->Sensor[6].RecipeNo[0] = app->Sensor[5].RecipeNo[0];
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5");
    app->Link[2].Connected = 1;
    app->Sensor[2].RecipeNo[0] = app->Sensor[5].RecipeNo[0];
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5  Recipe cannot be edited.");
    EXPECT_FALSE(editable);
    // Sharing is withdrawn so that the remote text can appear. From here on the conditions are
    // left set and pile up, and each newer one must outrank those before it: remote, default
    // recipe, measuring, loaded from file.
    app->Link[2].Connected = 0;
    d.RemoteModeFlag = 1;
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5 Recipe cannot be edited on remote");
    app->Recipe(d.RecipeNumber).defaultRecipe = 1;
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5   Default Recipe cannot be edited.");
    d.MeasuringFlag = 1;
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5   Recipe cannot be set.");
    d.LoadedFromFileFlag = 1;
    // The same words as for a shared recipe. Sensor 2 is no longer connected, so here they can
    // only come from the file flag.
    EXPECT_EQ(RecipeDisplayTitle(*app, d, editable), "Recipe for Sensor5  Recipe cannot be edited.");
}

TEST_F(Handlers, RecipeApplyReachesTheUnitOrIsRefused) {
    connect();
    CVarnixMVXDoc& d = *app->Link[1].Doc;
    dialogs.editor = [](RecipeEditorRequest& r) {
        EXPECT_TRUE(r.Editable);
        r.Recipe.scanLastMass = 80;
        return EditorResult::Apply;
    };
    int legendRefreshes = 0;
    handlers->Links.requestLegendRefresh = [&] { ++legendRefreshes; };
    handlers->OnShowRecipe();
    EXPECT_TRUE(env.boxes.empty());
    // The edited last mass 80 appears as LM080, after the first mass FM001.
    EXPECT_TRUE(contains(sim.commands(1), "G0FM001LM080SD1EE70"));
    EXPECT_EQ(app->Recipe(60).scanLastMass, 80);
    EXPECT_EQ(legendRefreshes, 1);

    // A recipe the head cannot run: refused after the records were cleared.
    sim.clearReceived();
    // Mass 301 is beyond this head. The refusal must leave stored recipe 60 at 80 and send
    // nothing, although the working slot has already taken the edit.
    dialogs.editor = [](RecipeEditorRequest& r) {
        r.Recipe.scanLastMass = 301;
        return EditorResult::Apply;
    };
    handlers->OnShowRecipe();
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].text, "This recipe cannot be used for this sensor.");
    EXPECT_EQ(app->Recipe(60).scanLastMass, 80);
    EXPECT_EQ(app->Recipe(kFirstExtendedRecipe).scanLastMass, 301);  // the working slot keeps it
    EXPECT_TRUE(sim.commands(1).empty());

    // Measuring: refused before anything is touched.
    env.boxes.clear();
    d.MeasuringFlag = 1;
    handlers->OnShowRecipe();
    ASSERT_FALSE(dialogs.shown.empty());
    // The editor still opens during a measurement. Its title is what tells the operator that the
    // recipe cannot be set.
    EXPECT_EQ(dialogs.shown.back(), "Recipe for Sensor1   Recipe cannot be set.");
}

TEST_F(Handlers, RecipeSelection) {
    connect();
    MakeScanRecipe(app->Recipe(9), 1, 1, 400);  // too high for the head
    dialogs.chosenRecipe = 9;
    handlers->OnSelectRecipe();
    ASSERT_EQ(env.boxes.size(), 1u);
    EXPECT_EQ(env.boxes[0].text, "It is a different kind of Sensor.");
    MakeTrendRecipe(app->Recipe(10), 1, {{40, 1}, {32, 1}});
    dialogs.chosenRecipe = 10;
    handlers->OnSelectRecipe();
    EXPECT_EQ(app->Link[1].Doc->RecipeNumber, 10);
    EXPECT_EQ(app->Sensor[1].RecipeNo[0], 10);
    // Entries 0 and 2 both follow the choice. Entry 0 is the one the recipe title compares to find
    // sensors that share a recipe.
    EXPECT_EQ(app->Sensor[1].RecipeNo[2], 10);
    // The recipe lists mass 40 before 32, but the unit gets the channels by rising mass: MC01 is
    // 032 and MC02 is 040, after channel 00 with mass 0.
    EXPECT_TRUE(contains(sim.commands(1), "G1MC00MM0000MC01MM032MC02MM040SD1EE70"));
}

TEST_F(Handlers, RecipeChoiceLeavingDegasEnablesTheChecksAndOffersTheOtherSensors) {
    connect();
    CVarnixMVXDoc& d = *app->Link[1].Doc;
    // Both hooks write to one list, so the comparison also fixes their order: the checks are
    // enabled before the recipe goes to other sensors.
    std::vector<std::string> calls;
    handlers->Links.enableChecksAfterDegas = [&](bool mes) { calls.push_back(mes ? "FIL+MES" : "FIL"); };
    bool filOn = false;
    handlers->Links.filamentSwitchedOn = [&] { return filOn; };
    handlers->Links.applyRecipeToSensor = [&](int n, int slot, int type) {
        calls.push_back(std::to_string(n) + ":" + std::to_string(slot) + "/" + std::to_string(type));
    };
    MakeTrendRecipe(app->Recipe(10), 1, {{40, 1}, {32, 1}});
    struct Case {
        int modeBefore;
        bool filOn;
        int answer;
        std::vector<std::string> calls;
    } cases[] = {
        // Out of Degas while running: both boxes; Yes to the other sensors: each of them.
        {recipes::ModeDegas, true, 6, {"FIL+MES"}},
        {recipes::ModeDegas, false, 7, {"FIL"}},
        {recipes::ModeScan, true, 7, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        env.boxes.clear();
        // Set anew for each case, because choosing the Trend recipe moves the document out of the
        // mode it started in.
        d.MeasurementMode = c.modeBefore;
        filOn = c.filOn;
        env.answer = c.answer;
        dialogs.chosenRecipe = 10;
        dialogs.otherSensors = true;
        handlers->OnSelectRecipe();
        ASSERT_EQ(env.boxes.size(), 1u);
        EXPECT_EQ(env.boxes[0].text, "Change recipes for other connected sensors?\n(Not changed during measurement "
                                     "or if the sensor model is different)");
        EXPECT_EQ(env.boxes[0].caption, "Confirmation");
        std::vector<std::string> expected = c.calls;
        // Only sensor 1 is connected, yet the hook is expected for every number from 2 to 32.
        // Skipping sensors that cannot take the recipe is therefore left to the hook.
        if (c.answer == 6)
            for (int n = 2; n <= 32; ++n)
                expected.push_back(std::to_string(n) + ":10/" + std::to_string(d.SensorTypeNumber));
        EXPECT_EQ(calls, expected) << c.modeBefore << "/" << c.filOn;
    }
}

TEST_F(Handlers, RecipesChangedInTheSelectorAreWrittenWhateverIsChosen) {
    connect();
    const std::string file = app->RcpFile();
    // The file is removed first, so its existence afterwards proves that this call wrote it.
    std::remove(file.c_str());
    dialogs.chosenRecipe = -1;  // Cancel
    dialogs.recipesChanged = true;
    int legendRefreshes = 0;
    handlers->Links.requestLegendRefresh = [&] { ++legendRefreshes; };
    handlers->OnSelectRecipe();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(legendRefreshes, 1);
    EXPECT_TRUE(sim.commands(1).empty());
    // Nothing changed: nothing written.
    std::remove(file.c_str());
    dialogs.recipesChanged = false;
    handlers->OnSelectRecipe();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(legendRefreshes, 1);
}

TEST_F(Handlers, RecipeDisplayApplyLeavingDegasEnablesTheChecks) {
    connect();
    CVarnixMVXDoc& d = *app->Link[1].Doc;
    // The recipe itself is a Scan, so applying it unchanged is enough to leave Degas.
    d.MeasurementMode = recipes::ModeDegas;
    handlers->Links.filamentSwitchedOn = [] { return true; };
    int enabled = 0;
    // 0 means the hook was never called, 1 filament check only, 2 measurement check as well. The
    // filament is reported on, so 2 is expected.
    handlers->Links.enableChecksAfterDegas = [&](bool mes) { enabled = mes ? 2 : 1; };
    dialogs.editor = [](RecipeEditorRequest&) { return EditorResult::Apply; };
    handlers->OnShowRecipe();
    EXPECT_EQ(d.MeasurementMode, recipes::ModeScan);
    EXPECT_EQ(enabled, 2);
}

// The protection dialogs' readers, field texts and ranges.
TEST(ProtectionValues, TypedNumbersReadTheirLeadingNumberAndNonFiniteAsZero) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1.5e-3", 1.5e-3}, {" 2x", 2.0}, {"abc", 0.0}, {"", 0.0}, {"nan", 0.0}, {"NAN(1)", 0.0},
                 {"-nan", 0.0},      {"inf", 0.0}, {"-Infinity", 0.0}, {"1e999", 0.0}};
    // Number parsing in the C library accepts nan and inf spellings, and 1e999 overflows to
    // infinity. Reading them as 0 lets the range checks below refuse them like any value that is
    // too small.
    for (const auto& c : cases)
        EXPECT_EQ(sensorconnect::ReadSettingNumber(c.text), c.value) << c.text;
}

TEST(ProtectionValues, PressureRangesByUnit) {
    // The upper limit is 9.9 Pa in each unit: 0.0742 Torr is 9.892 Pa and passes, 0.0743 is 9.906
    // and fails. The lower limit is not a strict 1e-8 Pa for Torr, since 7.5e-11 Torr is 9.999e-9
    // Pa and must still pass.
    const struct {
        int unit;
        double shown;
        bool accepted;
    } cases[] = {{0, 9.9, true},       {0, 10.0, false},     {0, 1e-8, true},   {0, 9.9e-9, false},
                 {1, 0.0742, true},    {1, 0.0743, false},   {1, 7.5e-11, true}, {1, 7.4e-11, false},
                 {2, 0.099, true},     {2, 0.0991, false},   {2, 1e-10, true},  {2, 0.0, false},
                 {0, sensorconnect::ReadSettingNumber("nan"), false}};
    for (const auto& c : cases)
        EXPECT_EQ(sensorconnect::ProtectionPressureAccepted(c.shown, c.unit), c.accepted) << c.unit << " " << c.shown;
}

TEST(ProtectionValues, PressureTextKeepsItsExponentWhole) {
    // The text is nine characters wide. A two-digit exponent leaves one leading blank, and the
    // three digits of 1e-100 use up that place instead of being cut.
    const struct {
        double pascal;
        int unit;
        const char* text;
    } cases[] = {{1e-5, 0, " 1.00e-05"},        {1.3332e-3, 1, " 1.00e-05"}, {1.5, 2, " 1.50e-02"},
                 {9.9, 0, " 9.90e+00"},         {0.0, 0, " 0.00e+00"},       {1e-100, 0, "1.00e-100"},
                 {3.4e38, 0, " 3.40e+38"}};
    for (const auto& c : cases)
        EXPECT_EQ(sensorconnect::ProtectionPressureText(c.pascal, c.unit), c.text) << c.pascal;
    // The way back from the shown unit: 1e-5 times 133.32 for unit 1, 1e-3 times 100 for unit 2.
    EXPECT_NEAR(sensorconnect::ProtectionPressureToPascal(1e-5, 1), 1.3332e-3, 1e-12);
    EXPECT_DOUBLE_EQ(sensorconnect::ProtectionPressureToPascal(1e-3, 2), 0.1);
}

TEST(ProtectionValues, CoefficientLimits) {
    // 100 itself is allowed, and the lower limit lies between 0.0089 and 0.0095. "nan" is refused
    // because it reads as 0.
    for (auto [text, ok] : std::vector<std::pair<const char*, bool>>{
             {"0.0095", true}, {"0.0089", false}, {"100", true}, {"100.01", false}, {"nan", false}, {"1.00", true}})
        EXPECT_EQ(sensorconnect::TpCoefficientAccepted(static_cast<float>(sensorconnect::ReadSettingNumber(text))), ok)
            << text;
}
