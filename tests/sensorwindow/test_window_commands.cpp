// The sensor window's own commands: enabling rules with and without the
// settings lock, the Background/Integrate exclusion, the baseline
// questions and the close rule.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/varnix_app.h"
#include "document/varnix_doc.h"
#include "platform/ui/ui_types.h"
#include "sensorwindow/sequencer.h"
#include "platform/ui/pending_commands.h"
#include "sensorwindow/window_commands.h"
#include "view/view_state.h"

using namespace sensorwindow;
using plat::ui::CmdUI;

namespace {

// Stands in for the window around WindowCommands. Actions are written to log as one text line
// each, in order, so a test comparing the whole log also catches extra or misplaced actions. Plain
// queries are answered from the fields and leave no line.
struct FakeHost : WindowCommandHost {
    std::vector<std::string> log;
    std::vector<int> answers;   // MessageBox answers in order (IDYES when empty)
    // Holds only bars that a test or ShowBar has set; a bar without an entry counts as visible.
    std::map<int, bool> bars;
    // Returned whatever argument is passed, so a test sets one value and need not care which
    // sensor is asked about.
    int calibStart = 0, calibState = 0;

    // The box is logged before it is answered, so an unexpected question shows up in the log even
    // when the default answer lets the command go on. Answers are used up from the front: with
    // {IDYES, IDNO} the first box gets yes, the second no, and a third falls back to yes.
    int MessageBox(const std::string& text, const std::string& caption, unsigned) override {
        log.push_back("box " + caption + ": " + text);
        if (answers.empty())
            return plat::ui::IDYES;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool BarVisible(int id) const override {
        auto it = bars.find(id);
        return it == bars.end() || it->second;
    }
    // Stores the state as well as logging it, because the toggle commands read it back through
    // BarVisible to find which way to switch.
    void ShowBar(int id, bool show) override {
        bars[id] = show;
        log.push_back("bar " + std::to_string(id) + (show ? " shown" : " hidden"));
    }
    void RedrawGraph() override { log.push_back("redraw"); }
    void ClearPendingPick() override { log.push_back("clear pick"); }
    void ClearPendingRange() override { log.push_back("clear range"); }
    void FreeBackgroundCopy() override { log.push_back("free background"); }
    // Reports success each time. The "recipe" line it leaves is what the baseline tests look for
    // as proof that the changed recipe was passed on.
    bool SetRecipeToSensor() override { log.push_back("recipe"); return true; }
    int CalibrationStartAddress(int) override { return calibStart; }
    int RemoteCalibrationState(int) override { return calibState; }
    // -1 matches no panel kind, so by default no lamp panel counts as shown.
    int shownPanel = -1;   // the lamp panel kind shown
    bool LampPanelShown(int kind) const override { return kind == shownPanel; }
    void OpenLampPanel() override { log.push_back("lamp panel"); }

    // Counts the lines that begin with "box "; rfind with position 0 can match only at the start,
    // so the word appearing later in a line does not count.
    int boxes() const {
        int c = 0;
        for (const auto& l : log)
            c += l.rfind("box ", 0) == 0;
        return c;
    }
};

// A target standing for the main frame: its lock covers every command.
struct LockingTarget : plat::ui::CommandTarget {
    // Must be set before the first query, since CommandChain puts it in the chain unchecked; Rig
    // does so in its constructor.
    plat::ui::CommandTarget* inner = nullptr;
    bool locked = false;
    // The inner target comes first, so its handlers and rules serve the command; this target adds
    // only its lock.
    std::vector<CommandTarget*> CommandChain() override { return {inner, this}; }
    bool CommandLocked(int) const override { return locked; }
};

// One set of commands reached by two routes: bar asks the window's rules alone, menu passes
// through the frame's lock as well. The members are declared so that cmds is destroyed before the
// application, document and host it was given, and the targets holding its rules are destroyed
// before cmds.
struct Rig {
    std::unique_ptr<CVarnixMVXApp> app = std::make_unique<CVarnixMVXApp>();
    std::unique_ptr<CVarnixMVXDoc> doc = std::make_unique<CVarnixMVXDoc>();
    FakeHost host;
    std::unique_ptr<WindowCommands> cmds;
    plat::ui::CommandTarget bar;   // bar buttons: the window's own rules only
    LockingTarget menu;            // menu items: through the main frame's lock

    // A live window is one whose document was not loaded from a file, and both the document flag
    // and the constructor argument have to say the same. Sensor number 1 is why the tests read and
    // write app->Sensor[1].
    Rig(int mode, bool live) {
        doc->SensorNumber = 1;
        doc->SensorKind = 1;
        doc->MeasurementMode = mode;
        doc->LoadedFromFileFlag = live ? 0 : 1;
        cmds = std::make_unique<WindowCommands>(*app, *doc, live, host);
        cmds->Install(bar);
        // Points into this same object, so a Rig has to stay where it was built and cannot be
        // moved.
        menu.inner = &bar;
    }
    // Sets both halves of the lock, as the program would have them: the flag read by the window's
    // own rules and the frame's lock. Setting just one would test a state in which buttons and
    // menu items disagree for the wrong reason.
    void lock(bool on) {
        app->SettingsLocked = on ? 1 : 0;
        menu.locked = on;
    }
    CmdUI button(int id) { return bar.QueryCommand(id); }
    CmdUI item(int id) { return menu.QueryCommand(id); }
};

// ------------------------------------------------------------- enabling

struct EnableCase {
    const char* name;
    int id;
    int mode;
    bool live;
    bool locked;
    bool button;   // own rule (bar button / check box)
};

// Plain tests below share this suite name without a clash, because the parameterized ones are
// registered under the Table prefix.
class Enabling : public ::testing::TestWithParam<EnableCase> {};

TEST_P(Enabling, ButtonsFollowTheirRuleMenuItemsTheLock) {
    const EnableCase& c = GetParam();
    Rig r(c.mode, c.live);
    // Opens the conditions that are not columns of the table: automatic measurement for the Mode
    // bar and Local commands, and the axis units that the baseline commands accept, 1 for Trend
    // and 0 for Scan. A grey result then comes from the row's own mode, source or lock.
    r.app->AutoMesFlag = 1;
    r.doc->AppliedRecipe.trendYAxisUnit = 1;
    r.doc->AppliedRecipe.yAxisUnit = 0;
    r.lock(c.locked);
    // The row gives the button's state, and the menu item follows from it. For
    // LinearStaysWhileLocked the button is enabled and the item is grey; for LogGreyWhileLocked
    // the rule itself already refuses, so both are grey.
    EXPECT_EQ(r.button(c.id).enabled, c.button);
    // The main frame's lock greys every menu item.
    EXPECT_EQ(r.item(c.id).enabled, c.button && !c.locked);
}

// The linear scale is the one command here whose own rule stays open under the lock; the other
// locked rows expect a grey button. Most commands have an enabled row beside rows that change one
// condition, such as live against file for Background, which shows which condition closes it.
INSTANTIATE_TEST_SUITE_P(Table, Enabling, ::testing::Values(
    EnableCase{"LinearStaysWhileLocked", ID_Y_AXIS_LINEAR, kTrend, true, true, true},
    EnableCase{"LinearUnlocked", ID_Y_AXIS_LINEAR, kScan, true, false, true},
    EnableCase{"LinearNotInDegas", ID_Y_AXIS_LINEAR, kDegas, true, true, false},
    EnableCase{"LinearAnalogFile", ID_Y_AXIS_LINEAR, kAnalog, false, false, true},
    EnableCase{"LogGreyWhileLocked", ID_Y_AXIS_LOG, kTrend, true, true, false},
    EnableCase{"LogUnlocked", ID_Y_AXIS_LOG, kHeLeak, true, false, true},
    EnableCase{"LogNotInDegas", ID_Y_AXIS_LOG, kDegas, true, false, false},
    EnableCase{"BarToggleUnlocked", ID_VIEW_DISPLAY_BAR, kScan, true, false, true},
    EnableCase{"BarToggleLocked", ID_VIEW_TOOLS_BAR, kScan, true, true, false},
    EnableCase{"ModeBarToggle", ID_VIEW_MODE_BAR, kTrend, true, false, true},
    EnableCase{"BackgroundTrendFile", ID_TOOLS_BACKGROUND, kTrend, false, false, true},
    EnableCase{"BackgroundLive", ID_TOOLS_BACKGROUND, kTrend, true, false, false},
    EnableCase{"BackgroundScanFile", ID_TOOLS_BACKGROUND, kScan, false, false, false},
    EnableCase{"BackgroundLocked", ID_TOOLS_BACKGROUND, kTrend, false, true, false},
    EnableCase{"IntegrateTrendFile", ID_TOOLS_INTEGRATE, kTrend, false, false, true},
    EnableCase{"IntegrateLive", ID_TOOLS_INTEGRATE, kTrend, true, false, false},
    EnableCase{"TrendBaselineLive", ID_BASELINE_TREND, kTrend, true, false, true},
    EnableCase{"TrendBaselineFile", ID_BASELINE_TREND, kTrend, false, false, false},
    EnableCase{"TrendBaselineScan", ID_BASELINE_TREND, kScan, true, false, false},
    EnableCase{"ScanBaselineLive", ID_BASELINE_SCAN, kScan, true, false, true},
    EnableCase{"ScanBaselineLocked", ID_BASELINE_SCAN, kScan, true, true, false},
    EnableCase{"LocalLive", ID_LOCAL_MODE, kTrend, true, false, true},
    EnableCase{"LocalLocked", ID_LOCAL_MODE, kTrend, true, true, false},
    EnableCase{"LocalFile", ID_LOCAL_MODE, kTrend, false, false, false},
    EnableCase{"MeasurementModeLive", ID_MEASUREMENT_MODE_SETTING, kScan, true, false, true},
    EnableCase{"MeasurementModeLocked", ID_MEASUREMENT_MODE_SETTING, kScan, true, true, false},
    EnableCase{"IpAddressLive", ID_OPTIONAL_IP_ADDRESS, kScan, true, false, true},
    EnableCase{"IpAddressFile", ID_OPTIONAL_IP_ADDRESS, kScan, false, false, false},
    EnableCase{"ErrorWarningAlarmsOff", ID_ERROR_WARNING_DISPLAY, kTrend, true, false, false},
    EnableCase{"UnitMaintenanceLater", ID_UNIT_MAINTENANCE, kTrend, true, false, false},
    EnableCase{"AutoMassCalibrationLater", ID_AUTO_MASS_CALIBRATION, kAnalog, true, false, false}),
    [](const auto& i) { return std::string(i.param.name); });

// Either condition is enough to refuse. Unit 0 greys the command while nothing is measured, and
// after the unit is put right a running measurement greys it again.
TEST(Enabling, TrendBaselineNeedsPressureUnitAndNoMeasurement) {
    Rig r(kTrend, true);
    r.doc->AppliedRecipe.trendYAxisUnit = 0;
    EXPECT_FALSE(r.button(ID_BASELINE_TREND).enabled);
    r.doc->AppliedRecipe.trendYAxisUnit = 1;
    r.doc->MeasuringFlag = 1;
    EXPECT_FALSE(r.button(ID_BASELINE_TREND).enabled);
}

TEST(Enabling, ModeBarToggleNeedsAutomaticMeasurement) {
    Rig r(kTrend, true);
    r.app->AutoMesFlag = 0;
    EXPECT_FALSE(r.button(ID_VIEW_MODE_BAR).enabled);
    EXPECT_TRUE(r.button(ID_VIEW_DISPLAY_BAR).enabled);
}

// Tools is entered as hidden and the control bar has no entry, so it counts as visible; each
// toggle must therefore go the opposite way. The numbers in the expected log are the ids of the
// bars, not those of the menu commands that switch them.
TEST(Enabling, BarTogglesShowTheBarsState) {
    Rig r(kTrend, true);
    r.host.bars[IDR_TOOLS_BAR] = false;
    EXPECT_EQ(r.button(ID_VIEW_TOOLS_BAR).checked, 0);
    EXPECT_EQ(r.button(ID_VIEW_CONTROL_BAR).checked, 1);
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_VIEW_TOOLS_BAR));
    EXPECT_EQ(r.button(ID_VIEW_TOOLS_BAR).checked, 1);
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_VIEW_CONTROL_BAR));
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"bar 257 shown", "bar 103 hidden"}));
}

// Local/Remote enabling: the automatic flags, the option set and the mode.
struct RemoteCase {
    const char* name;
    // Rows are filled by position with plain integers, so a new field has to go into every row at
    // the same place; a slip would still compile.
    int tavik, plc, autoStart, autoMes, scanPlc;
    int mode;
    int ana1Kind;
    int calibStart;
    int autoFilamentOff, autoHold;
    bool enabled;
};

class RemoteRule : public ::testing::TestWithParam<RemoteCase> {};

// Each row is asked twice on the same Rig: unlocked it must match the table, and locked the button
// must be grey even in rows that were enabled, since this rule reads the lock itself.
TEST_P(RemoteRule, Enables) {
    const RemoteCase& c = GetParam();
    Rig r(c.mode, true);
    r.app->TavikFlag = c.tavik;
    r.app->PlcFlag = c.plc;
    r.app->AutoStartFlag = c.autoStart;
    r.app->AutoMesFlag = c.autoMes;
    r.app->ScanModePLCEnableFlag = c.scanPlc;
    r.doc->AnalogInput[0].DataType = c.ana1Kind;
    r.host.calibStart = c.calibStart;
    Sequence(*r.doc).AutoFilamentOff = c.autoFilamentOff;
    Sequence(*r.doc).AutoHold = c.autoHold;
    EXPECT_EQ(r.button(ID_REMOTE_MODE).enabled, c.enabled);
    r.lock(true);
    EXPECT_FALSE(r.button(ID_REMOTE_MODE).enabled);
}

// With no link or start flag the rule needs automatic measurement, Trend or He leak, input kind 0
// and no automatic filament-off or hold. With the PLC or automatic start flag a Trend passes
// without automatic measurement, and the PLC row passes with input kind 1 too; Scan then needs
// scanPlc and calibration a nonzero start address. The rows with the first flag set need automatic
// measurement again but accept Analog, and input kind 1 refuses them.
INSTANTIATE_TEST_SUITE_P(Table, RemoteRule, ::testing::Values(
    RemoteCase{"PlainTrend", 0, 0, 0, 1, 0, kTrend, 0, 0, 0, 0, true},
    RemoteCase{"PlainHeLeak", 0, 0, 0, 1, 0, kHeLeak, 0, 0, 0, 0, true},
    RemoteCase{"PlainAnalog", 0, 0, 0, 1, 0, kAnalog, 0, 0, 0, 0, false},
    RemoteCase{"PlainWithoutAutoMes", 0, 0, 0, 0, 0, kTrend, 0, 0, 0, 0, false},
    RemoteCase{"PlainTemperatureInput", 0, 0, 0, 1, 0, kTrend, 1, 0, 0, 0, false},
    RemoteCase{"PlainFilamentOffAutomatically", 0, 0, 0, 1, 0, kTrend, 0, 0, 1, 0, false},
    RemoteCase{"PlainHeld", 0, 0, 0, 1, 0, kTrend, 0, 0, 0, 1, false},
    RemoteCase{"PlcTrendWithoutAutoMes", 0, 1, 0, 0, 0, kTrend, 1, 0, 0, 0, true},
    RemoteCase{"PlcScanNotEnabled", 0, 1, 0, 0, 0, kScan, 0, 0, 0, 0, false},
    RemoteCase{"PlcScanEnabled", 0, 1, 0, 0, 1, kScan, 0, 0, 0, 0, true},
    RemoteCase{"PlcCalibrationWithAddress", 0, 1, 0, 0, 0, kCalibration, 0, 100, 0, 0, true},
    RemoteCase{"PlcCalibrationWithoutAddress", 0, 1, 0, 0, 0, kCalibration, 0, 0, 0, 0, false},
    RemoteCase{"AutoStartTrend", 0, 0, 1, 0, 0, kTrend, 0, 0, 0, 0, true},
    RemoteCase{"PlcHeld", 0, 1, 0, 0, 0, kTrend, 0, 0, 0, 1, false},
    RemoteCase{"HostLinkAnyMode", 1, 1, 0, 1, 0, kAnalog, 0, 0, 0, 0, true},
    RemoteCase{"HostLinkTemperatureInput", 1, 0, 0, 1, 0, kTrend, 1, 0, 0, 0, false},
    RemoteCase{"HostLinkWithoutAutoMes", 1, 0, 0, 0, 0, kTrend, 0, 0, 0, 0, false}),
    [](const auto& i) { return std::string(i.param.name); });

// -------------------------------------------------------------- Y scale

TEST(YAxisScale, SwitchesOnlyWhenItChangesAndRedraws) {
    // Log[0] starts at 1, so the first log command is accepted but changes and logs nothing.
    // Linear then sets 0 and redraws once, and repeating it adds no second line, which is why
    // exactly one "redraw" is expected after three commands.
    Rig r(kTrend, true);
    r.doc->YRanges.Log[0] = 1;
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_Y_AXIS_LOG));
    EXPECT_TRUE(r.host.log.empty());
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_Y_AXIS_LINEAR));
    EXPECT_EQ(r.doc->YRanges.Log[0], 0);
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_Y_AXIS_LINEAR));
    EXPECT_EQ(r.host.log, std::vector<std::string>{"redraw"});
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_Y_AXIS_LOG));
    EXPECT_EQ(r.doc->YRanges.Log[0], 1);
    // Locked: the linear button still works, the log button does not.
    r.lock(true);
    // ExecuteCommand asks the enabling rule before running the handler and returns false when it
    // is grey, so a locked log command cannot change the axis by this route either.
    EXPECT_FALSE(r.bar.ExecuteCommand(ID_Y_AXIS_LOG));
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_Y_AXIS_LINEAR));
    EXPECT_EQ(r.doc->YRanges.Log[0], 0);
}

// ------------------------------------------------------------------ tools

TEST(Tools, BackgroundAndIntegrateToggleAndExcludeEachOther) {
    // Both tools work only on a Trend loaded from a file, hence live is false. Each is run through
    // on and off, because switching one off must free the other.
    Rig r(kTrend, false);
    EXPECT_TRUE(r.button(ID_TOOLS_BACKGROUND).enabled);
    ASSERT_TRUE(r.bar.ExecuteCommand(ID_TOOLS_BACKGROUND));
    EXPECT_EQ(view::Extra(*r.doc).BackgroundPending, 1);
    EXPECT_EQ(r.button(ID_TOOLS_BACKGROUND).checked, 1);
    EXPECT_FALSE(r.button(ID_TOOLS_INTEGRATE).enabled);
    ASSERT_TRUE(r.bar.ExecuteCommand(ID_TOOLS_BACKGROUND));
    EXPECT_EQ(view::Extra(*r.doc).BackgroundPending, 0);
    // The pending rule is looked up by command id alone, outside this document, so one left behind
    // after switching off would still be found by later lookups.
    EXPECT_EQ(plat::ui::PendingRuleOf(ID_TOOLS_BACKGROUND), nullptr);
    // Drops what the Background steps wrote, so the comparison below covers Integrate alone.
    r.host.log.clear();
    EXPECT_TRUE(r.button(ID_TOOLS_INTEGRATE).enabled);
    ASSERT_TRUE(r.bar.ExecuteCommand(ID_TOOLS_INTEGRATE));
    EXPECT_EQ(r.button(ID_TOOLS_INTEGRATE).checked, 1);
    EXPECT_FALSE(r.button(ID_TOOLS_BACKGROUND).enabled);
    ASSERT_TRUE(r.bar.ExecuteCommand(ID_TOOLS_INTEGRATE));
    // Starting and stopping both discard the half-made range before the box appears, so no old
    // pick is left while the box is open.
    EXPECT_EQ(r.host.log, (std::vector<std::string>{
                              "clear range",
                              std::string("box Integral processing: ") + kIntegrateOnText,
                              "clear range", "box Integral processing: Stop integral processing."}));
}

// --------------------------------------------------------------- baseline

struct BaselineCase {
    // One dialogue of the baseline switch. questions is the number of boxes expected, which can be
    // less than two when a refusal ends it early; switched and channelOff say what must have
    // changed afterwards.
    const char* name;
    int records;
    int channel;        // 0-based channel that carries the baseline mass, -1 none
    std::vector<int> answers;
    int questions;
    bool switched;
    bool channelOff;
};

class TrendBaseline : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(TrendBaseline, AsksAndSwitches) {
    const BaselineCase& c = GetParam();
    Rig r(kTrend, true);
    // The baseline mass is 2, while the loop below gives the channels masses 10 to 29. No channel
    // matches by accident; only the one named in the row is then set to 2.
    r.app->BackgroundMassNo = 2;
    r.app->Sensor[1].BaseLine_TVL = 0;
    for (int i = 0; i < 20; ++i) {
        r.doc->AppliedRecipe.channelMass[i] = std::int16_t(10 + i);
        r.doc->AppliedRecipe.channelOn[i] = 1;
    }
    if (c.channel >= 0)
        r.doc->AppliedRecipe.channelMass[c.channel] = 2;
    r.doc->RecordCount = c.records;
    r.host.answers = c.answers;
    // Called directly and not through the bar, so the enabling rule plays no part and only the
    // questions and their effects are tested.
    r.cmds->OnTrendBaseline();
    EXPECT_EQ(r.host.boxes(), c.questions);
    EXPECT_EQ(r.app->Sensor[1].BaseLine_TVL, c.switched ? 1 : 0);
    EXPECT_EQ(WindowState(*r.doc).TrendBaseline, c.switched ? 1 : 0);
    // Passing on the recipe must be the last step, after the setting and channels have changed.
    // Reading back() needs a log that is not empty, which holds for these rows: each either asks a
    // question or switches, and both leave a line.
    EXPECT_EQ(r.host.log.back() == "recipe", c.switched);
    // Checks the planted channel in both directions: it is switched off only when the row says so,
    // and a refusal at either question must leave it on.
    if (c.channel >= 0)
        EXPECT_EQ(r.doc->AppliedRecipe.channelOn[c.channel], c.channelOff ? 0 : 1);
}

constexpr int Y = plat::ui::IDYES, N = plat::ui::IDNO;

// Existing records bring one question and a channel with the baseline mass another, so both
// together bring two, and any no leaves everything unchanged. RecordsChannelYesNo uses index 18,
// the last one searched; its first yes must not leave a half-made switch behind when the second
// answer is no.
INSTANTIATE_TEST_SUITE_P(Table, TrendBaseline, ::testing::Values(
    BaselineCase{"NoRecordsNoChannel", 0, -1, {}, 0, true, false},
    BaselineCase{"RecordsNoChannelYes", 5, -1, {Y}, 1, true, false},
    BaselineCase{"RecordsNoChannelNo", 5, -1, {N}, 1, false, false},
    BaselineCase{"NoRecordsChannelYes", 0, 3, {Y}, 1, true, true},
    BaselineCase{"NoRecordsChannelNo", 0, 3, {N}, 1, false, false},
    BaselineCase{"RecordsChannelYesYes", 5, 0, {Y, Y}, 2, true, true},
    BaselineCase{"RecordsChannelYesNo", 5, 18, {Y, N}, 2, false, false},
    BaselineCase{"RecordsChannelNo", 5, 7, {N}, 1, false, false},
    // Channel 20 is not searched: the recipe application keeps it.
    BaselineCase{"OnlyChannel20", 5, 19, {Y}, 1, true, false}),
    [](const auto& i) { return std::string(i.param.name); });

// The two settings start with opposite values, 1 and 0. Reading or writing the wrong one would
// therefore show at once, either in the check mark or in the setting that must stay at 1.
TEST(TrendBaselineSwitch, OtherHeadFamiliesUseTheirOwnSetting) {
    Rig r(kTrend, true);
    r.doc->SensorKind = 3;
    r.app->Sensor[1].BaseLine_TVL = 1;
    r.app->Sensor[1].BaseLine_OTH = 0;
    r.doc->AppliedRecipe.trendYAxisUnit = 1;
    EXPECT_EQ(r.button(ID_BASELINE_TREND).checked, 0);   // takes the setting of its family
    r.cmds->OnTrendBaseline();
    EXPECT_EQ(r.app->Sensor[1].BaseLine_OTH, 1);
    EXPECT_EQ(r.app->Sensor[1].BaseLine_TVL, 1);
    EXPECT_EQ(r.button(ID_BASELINE_TREND).checked, 1);
}

// One click has to change the stored setting, the check mark and the window state together. A
// later change of the axis unit to 2 greys the command although the baseline is on.
TEST(ScanBaselineSwitch, TogglesDocumentAndSetting) {
    Rig r(kScan, true);
    r.app->Sensor[1].BaseLine_ForScan = 0;
    EXPECT_EQ(r.button(ID_BASELINE_SCAN).checked, 0);
    EXPECT_TRUE(r.bar.ExecuteCommand(ID_BASELINE_SCAN));
    EXPECT_EQ(r.app->Sensor[1].BaseLine_ForScan, 1);
    EXPECT_EQ(r.button(ID_BASELINE_SCAN).checked, 1);
    EXPECT_EQ(WindowState(*r.doc).ScanBaselineSaved, 1);
    r.doc->AppliedRecipe.yAxisUnit = 2;
    EXPECT_FALSE(r.button(ID_BASELINE_SCAN).enabled);
}

// ----------------------------------------------------------------- close

struct CloseCase {
    // closes and message are separate because a refusal may be silent: NoldRemoteKeptSilently
    // stays open without a box.
    const char* name;
    int plc, ccLink, nold;
    int mode;
    int remote;
    int calibState;
    bool closes;
    bool message;
};

class CloseRule : public ::testing::TestWithParam<CloseCase> {};

// The whole log is compared, so a row without a message also proves that nothing else was done
// while deciding.
TEST_P(CloseRule, Decides) {
    const CloseCase& c = GetParam();
    Rig r(c.mode, true);
    r.app->PlcFlag = c.plc;
    r.app->CCLinkFlg = c.ccLink;
    r.app->NoldMode = c.nold;
    r.doc->RemoteModeFlag = c.remote;
    r.host.calibState = c.calibState;
    EXPECT_EQ(r.cmds->AllowClose(), c.closes);
    EXPECT_EQ(r.host.log, c.message ? std::vector<std::string>{"box Infomation: Chenge [Local] mode."}
                                    : std::vector<std::string>{});
}

// With neither PlcFlag nor CCLinkFlg set the window closes whatever the other columns say. With a
// link and NoldMode 1, remote mode alone refuses. With NoldMode 0 a refusal needs calibration
// mode, remote mode and state 2 or 3 together; state 1, local mode or a Trend in state 3 each let
// the window close.
INSTANTIATE_TEST_SUITE_P(Table, CloseRule, ::testing::Values(
    CloseCase{"NoPlantLinkNeverRefused", 0, 0, 1, kCalibration, 1, 3, true, false},
    CloseCase{"NoldRemoteKeptSilently", 1, 0, 1, kTrend, 1, 0, false, false},
    CloseCase{"NoldLocalCloses", 1, 0, 1, kTrend, 0, 0, true, false},
    CloseCase{"CalibrationEnded", 1, 0, 0, kCalibration, 1, 2, false, true},
    CloseCase{"CalibrationFailedCcLink", 0, 1, 0, kCalibration, 1, 3, false, true},
    CloseCase{"CalibrationRunning", 1, 0, 0, kCalibration, 1, 1, true, false},
    CloseCase{"CalibrationLocal", 1, 0, 0, kCalibration, 0, 3, true, false},
    CloseCase{"TrendRemote", 0, 1, 0, kTrend, 1, 3, true, false}),
    [](const auto& i) { return std::string(i.param.name); });

// The same calibration condition as a plain query: state 2 blocks and state 1 does not. The empty
// log matters, since a caller can ask this without putting a box in front of the user.
TEST(CloseRule, BlocksCloseForRemoteCalibrationWithoutMessage) {
    Rig r(kCalibration, true);
    r.doc->RemoteModeFlag = 1;
    r.host.calibState = 2;
    EXPECT_TRUE(r.cmds->BlocksCloseForRemoteCalibration());
    r.host.calibState = 1;
    EXPECT_FALSE(r.cmds->BlocksCloseForRemoteCalibration());
    EXPECT_TRUE(r.host.log.empty());
}

}  // namespace

namespace {

// 32843: the recipe's alarms on in a Scan, Trend or He leak recipe, a live
// window, no lock, and the panel of the scheme in force not shown.
struct LampRuleCase {
    // recipeMode is used for both the document and its applied recipe. shown is the kind of lamp
    // panel already open, -1 for none, and multi selects which kind counts as the one in force.
    const char* name;
    int recipeMode, active;
    bool live, locked;
    int multi, shown;
    bool enabled;
};

class LampPanelRule : public ::testing::TestWithParam<LampRuleCase> {};

// Asked through the menu route, so the locked row meets the frame's lock as well. The command is
// run only in enabled rows, and the log must then hold the opening of the panel and nothing else.
TEST_P(LampPanelRule, Enables) {
    const LampRuleCase& c = GetParam();
    Rig r(c.recipeMode, c.live);
    r.doc->AppliedRecipe.mode = std::uint8_t(c.recipeMode);
    r.doc->AppliedRecipe.pressureWarningActive = c.active;
    r.app->MultiAlarmFlag = c.multi;
    r.host.shownPanel = c.shown;
    r.lock(c.locked);
    EXPECT_EQ(r.item(ID_ERROR_WARNING_DISPLAY).enabled, c.enabled);
    if (c.enabled) {
        EXPECT_TRUE(r.menu.ExecuteCommand(ID_ERROR_WARNING_DISPLAY));
        EXPECT_EQ(r.host.log, (std::vector<std::string>{"lamp panel"}));
    }
}

// With multi 0 the panel in force is kind 0, with multi 1 it is kind 2, and the command is grey
// only while that very kind is shown. So kind 0 greys it in OneSetShown but not in
// OneSetShownUnderFive, where the other scheme is selected.
INSTANTIATE_TEST_SUITE_P(Table, LampPanelRule, ::testing::Values(
    LampRuleCase{"Trend", kTrend, 1, true, false, 0, -1, true},
    LampRuleCase{"Scan", kScan, 1, true, false, 0, -1, true},
    LampRuleCase{"HeLeak", kHeLeak, 1, true, false, 0, -1, true},
    LampRuleCase{"Analog", kAnalog, 1, true, false, 0, -1, false},
    LampRuleCase{"AlarmsOff", kTrend, 0, true, false, 0, -1, false},
    LampRuleCase{"File", kTrend, 1, false, false, 0, -1, false},
    LampRuleCase{"Locked", kTrend, 1, true, true, 0, -1, false},
    LampRuleCase{"OneSetShown", kTrend, 1, true, false, 0, 0, false},
    LampRuleCase{"FiveShown", kTrend, 1, true, false, 1, 2, false},
    // A Scan panel shown leaves the scheme's panel to open (the command
    // then shows nothing new for a Scan recipe).
    LampRuleCase{"ScanPanelShownOneSetScheme", kScan, 1, true, false, 0, 1, true},
    LampRuleCase{"OneSetShownUnderFive", kTrend, 1, true, false, 1, 0, true}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
