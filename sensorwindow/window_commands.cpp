/*
 * Decides when the window's menu and bar commands are enabled and checked, and carries out those
 * that need only the document, the application settings and the window host. Install() ties each
 * command id to its handlers. The update handlers work the state out afresh at every call, and the
 * two baseline ones also copy the application's setting into the document. The action handlers do
 * not repeat the enabling conditions, so a caller that bypasses the update step must check them
 * itself.
 */
#include "sensorwindow/window_commands.h"

#include "platform/ui/pending_commands.h"
#include "platform/core/stop_signals.h"

#include "app/varnix_app.h"
#include "platform/ui/ui_types.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/unit_holder.h"
#include "view/view_state.h"

namespace sensorwindow {

using plat::ui::CmdUI;

WindowDocState& WindowState(CVarnixMVXDoc& d) { return d.Extension<WindowDocState>(); }

WindowCommands::WindowCommands(CVarnixMVXApp& app, CVarnixMVXDoc& doc, bool live, WindowCommandHost& host)
    : app_(app), doc_(doc), live_(live), host_(host) {}

bool WindowCommands::locked() const { return app_.SettingsLocked != 0; }

bool WindowCommands::pressureInput1() const { return doc_.AnalogInput[0].DataType == 0; }

// Both flags bar Remote, while Local looks at AutoFilamentOff alone.
bool WindowCommands::autoFlagsClear() {
    const SequenceState& s = Sequence(doc_);
    return !s.AutoFilamentOff && !s.AutoHold;
}

// The sensor's Trend baseline switch in the application: one array for head
// family 1, one for the other families.
int& WindowCommands::trendBaselineSetting() {
    // Callers write through the returned reference, so a sensor number outside 1 to 32 needs
    // somewhere harmless to write. It is reset at each call: with number 0, a 1 stored by one call
    // reads as 0 in the next. Valid numbers index the settings directly, without subtracting one.
    static int none = 0;
    const int n = doc_.SensorNumber;
    if (n < 1 || n > 32) {
        none = 0;
        return none;
    }
    SensorSettings& s = app_.Sensor[std::size_t(n)];
    return doc_.SensorKind == 1 ? s.BaseLine_TVL : s.BaseLine_OTH;
}

// ------------------------------------------------------------------ bars

int WindowCommands::BarOfCommand(int commandId) {
    switch (commandId) {
    case ID_VIEW_DISPLAY_BAR: return IDR_DISPLAY_BAR;
    case ID_VIEW_CONTROL_BAR: return 103;
    case ID_VIEW_RECIPE_BAR: return IDR_RECIPE_BAR;
    case ID_VIEW_TOOLS_BAR: return IDR_TOOLS_BAR;
    case ID_VIEW_MODE_BAR: return IDR_MODE_BAR;
    default: return 0;
    }
}

void WindowCommands::UpdateBarToggle(int commandId, CmdUI& ui) {
    bool on = !locked();
    if (commandId == ID_VIEW_MODE_BAR)
        on = on && app_.AutoMesFlag;
    ui.Enable(on);
    ui.SetCheck(host_.BarVisible(BarOfCommand(commandId)) ? 1 : 0);
}

void WindowCommands::OnBarToggle(int commandId) {
    const int bar = BarOfCommand(commandId);
    if (bar)
        host_.ShowBar(bar, !host_.BarVisible(bar));
}

// ---------------------------------------------------------------- Y axis

static bool scaleMode(int mode) { return mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 6; }

// Linear stays available while the settings are locked and Log does not, so a locked window can
// leave the logarithmic scale but not enter it. Modes 1 to 4 and 6 have a scale to switch.
void WindowCommands::UpdateYAxisLinear(CmdUI& ui) { ui.Enable(scaleMode(mode())); }

void WindowCommands::UpdateYAxisLog(CmdUI& ui) { ui.Enable(!locked() && scaleMode(mode())); }

void WindowCommands::OnYAxisLinear() {
    // Choosing the scale already in use changes nothing and costs no redraw.
    if (doc_.YRanges.Log[0]) {
        doc_.YRanges.Log[0] = 0;
        host_.RedrawGraph();
    }
}

void WindowCommands::OnYAxisLog() {
    if (!doc_.YRanges.Log[0]) {
        doc_.YRanges.Log[0] = 1;
        host_.RedrawGraph();
    }
}

// ----------------------------------------------------------------- tools

void WindowCommands::UpdateIntegrate(CmdUI& ui) {
    view::ViewDocState& w = view::Extra(doc_);
    // Integration and background shut each other out: while one is switched on the other is
    // greyed. Each tests only the other's flag, so the one that is on can still be switched off.
    ui.Enable(!locked() && !live_ && mode() == 2 && !w.BackgroundPending);
    ui.SetCheck(w.IntegrationRequested ? 1 : 0);
}

void WindowCommands::UpdateBackground(CmdUI& ui) {
    view::ViewDocState& w = view::Extra(doc_);
    ui.Enable(!locked() && !live_ && mode() == 2 && !w.IntegrationRequested);
    ui.SetCheck(w.BackgroundPending ? 1 : 0);
}

void WindowCommands::OnBackground() {
    view::ViewDocState& w = view::Extra(doc_);
    w.BackgroundPending = w.BackgroundPending ? 0 : 1;
    // A half-made pick is dropped in both directions, so it cannot be completed under the other
    // setting.
    host_.ClearPendingPick();
    if (w.BackgroundPending) {
        host_.MessageBox(kBackgroundOnText, kBackgroundCaption, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    } else {
        host_.MessageBox(kBackgroundOffText, kBackgroundCaption, plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
        // The copy is released only on switching off; while the function is on it may still be
        // needed.
        host_.FreeBackgroundCopy();
    }
}

void WindowCommands::OnIntegrate() {
    view::ViewDocState& w = view::Extra(doc_);
    // The flag is turned before the box opens, so the window already shows the new state while the
    // message waits for its answer.
    w.IntegrationRequested = w.IntegrationRequested ? 0 : 1;
    host_.ClearPendingRange();
    if (w.IntegrationRequested)
        host_.MessageBox(kIntegrateOnText, kIntegrateCaption, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
    else
        host_.MessageBox(kIntegrateOffText, kIntegrateCaption, plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
}

// -------------------------------------------------------------- baseline

void WindowCommands::UpdateTrendBaseline(CmdUI& ui) {
    WindowDocState& w = WindowState(doc_);
    ui.Enable(!locked() && live_ && !doc_.MeasuringFlag.load() && mode() == 2 &&
              doc_.AppliedRecipe.trendYAxisUnit == 1);
    // On a live window the application's setting rules and overwrites the document's flag at every
    // update. OnTrendBaseline() must therefore write both, or the next update would turn the
    // toggle back. Without a connection the document's own flag is shown.
    if (live_)
        w.TrendBaseline = trendBaselineSetting() ? 1 : 0;
    ui.SetCheck(w.TrendBaseline ? 1 : 0);
}

// Both questions come before any change, so a No to either leaves the recipe, the records and the
// toggle as they were. After that the order is channel off, records reset, toggle, recipe sent;
// the recipe has to go last to carry the earlier steps.
void WindowCommands::OnTrendBaseline() {
    recipes::RecipeRecord& r = doc_.AppliedRecipe;
    const int bg = app_.BackgroundMassNo;
    // Channel 20 is not searched: with the subtraction on, the recipe
    // application gives it the baseline mass itself.
    int found = -1;
    // A background mass of 0 means none is set, and skipping the search keeps it from matching a
    // channel whose mass is 0. The loop covers indexes 0 to 18, which are channels 1 to 19: with
    // mass 28 set at index 2, found becomes 2 and channel 3 is the one switched off below.
    if (bg != 0)
        for (int i = 0; i < 19; ++i)
            if (r.channelOn[i] && r.channelMass[i] == bg) {
                found = i;
                break;
            }
    const unsigned yesNo = plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION;
    if (doc_.RecordCount > 0 && host_.MessageBox(kDataLostQuestion, "Confirmation", yesNo) != plat::ui::IDYES)
        return;
    if (found >= 0) {
        if (host_.MessageBox(kBaselinePriorityQuestion, "Confirmation", yesNo) != plat::ui::IDYES)
            return;
        // r refers to the applied recipe itself, so the channel stays off in the document as well
        // as in what is sent.
        r.channelOn[found] = 0;
    }
    doc_.ResetForNewMeasurement();
    WindowDocState& w = WindowState(doc_);
    w.TrendBaseline = w.TrendBaseline ? 0 : 1;
    trendBaselineSetting() = w.TrendBaseline;
    // The toggle stays when the unit refused the recipe, as any operator's
    // recipe change does; the refusal has its box.
    static_cast<void>(host_.SetRecipeToSensor());
}

void WindowCommands::UpdateScanBaseline(CmdUI& ui) {
    WindowDocState& w = WindowState(doc_);
    const int kind = doc_.AppliedRecipe.yAxisUnit;
    ui.Enable(!locked() && live_ && !doc_.MeasuringFlag.load() && mode() == 1 && (kind == 0 || kind == 1));
    const int n = doc_.SensorNumber;
    // The application's setting is the source on a live window with a number from 1 to 32, and
    // ScanBaselineSaved follows it. In every other case the check mark shows the value saved last.
    if (live_ && n >= 1 && n <= 32) {
        w.ScanBaseline = app_.Sensor[std::size_t(n)].BaseLine_ForScan ? 1 : 0;
        w.ScanBaselineSaved = w.ScanBaseline;
        ui.SetCheck(w.ScanBaseline);
    } else {
        ui.SetCheck(w.ScanBaselineSaved ? 1 : 0);
    }
}

// Only the switch changes here: no question, no reset of the records and no recipe sent. The
// application's setting is written too, because UpdateScanBaseline() copies it back over the
// document's flag.
void WindowCommands::OnScanBaseline() {
    WindowDocState& w = WindowState(doc_);
    w.ScanBaseline = w.ScanBaseline ? 0 : 1;
    const int n = doc_.SensorNumber;
    if (n >= 1 && n <= 32)
        app_.Sensor[std::size_t(n)].BaseLine_ForScan = w.ScanBaseline;
}

// ------------------------------------------------- Local/Remote enabling

void WindowCommands::UpdateLocalMode(CmdUI& ui) {
    ui.Enable(!locked() && live_ && app_.AutoMesFlag && !Sequence(doc_).AutoFilamentOff);
}

// The first regime that applies decides, and each asks for different things. With TavikFlag the
// mode does not matter, but input 0 must have data type 0 and AutoMesFlag must be set. With
// PlcFlag or AutoStartFlag neither is asked: mode 2 always passes, mode 1 needs
// ScanModePLCEnableFlag and mode 4 a calibration start address other than 0. Otherwise modes 1, 2
// and 6 pass under the input and AutoMesFlag conditions. So mode 6 can be enabled without a plant,
// but not under PlcFlag.
void WindowCommands::UpdateRemoteMode(CmdUI& ui) {
    bool on = false;
    if (!locked() && live_ && autoFlagsClear()) {
        const int m = mode();
        if (app_.TavikFlag) {
            on = pressureInput1() && app_.AutoMesFlag;
        } else if (app_.PlcFlag || app_.AutoStartFlag) {
            on = (m == 1 && app_.ScanModePLCEnableFlag) || m == 2 ||
                 (m == 4 && host_.CalibrationStartAddress(doc_.SensorNumber) != 0);
        } else {
            on = pressureInput1() && (m == 1 || m == 2 || m == 6) && app_.AutoMesFlag;
        }
    }
    ui.Enable(on);
}

void WindowCommands::UpdateMeasurementModeSetting(CmdUI& ui) { ui.Enable(!locked() && live_ && app_.AutoMesFlag); }

void WindowCommands::UpdateOptionalIpAddress(CmdUI& ui) { ui.Enable(live_ && !doc_.CommandsSuspendedFlag.load()); }

// ------------------------------------------------ sensor unit services

void WindowCommands::UpdateUnitMaintenance(CmdUI& ui) {
    // Stricter than the mass calibration below: RF and filament must both be off as well. Both
    // commands need a free holder, so neither can open in the middle of a degas, a run or another
    // service step.
    ui.Enable(host_.HasUnitService(ID_UNIT_MAINTENANCE) && live_ && !doc_.CommandsSuspendedFlag.load() &&
              !doc_.RfOnFlag.load() && !doc_.FilamentOnFlag.load() && !doc_.MeasuringFlag.load() &&
              !WindowState(doc_).UnitMaintOpen && !doc_.RemoteModeFlag && Holder(doc_).Free());
}

void WindowCommands::UpdateAutoMassCalibration(CmdUI& ui) {
    ui.Enable(host_.HasUnitService(ID_AUTO_MASS_CALIBRATION) && live_ && !doc_.CommandsSuspendedFlag.load() &&
              !doc_.MeasuringFlag.load() && !WindowState(doc_).UnitMaintOpen && !doc_.RemoteModeFlag &&
              Holder(doc_).Free());
}

// ----------------------------------------------------------------- close

bool WindowCommands::BlocksCloseForRemoteCalibration() {
    // Blocks only for calibration mode in Remote with a state above 1; at 0 or 1 the window may
    // close.
    return mode() == 4 && doc_.RemoteModeFlag && host_.RemoteCalibrationState(doc_.SensorNumber) > 1;
}

// The order of the tests matters. Without a plant connection nothing is refused, and a termination
// request passes before either refusal can stop it or open a box that nobody would answer.
bool WindowCommands::AllowClose() {
    if (!app_.PlcFlag && !app_.CCLinkFlg)
        return true;
    // A termination request is an Exit nobody answers and nothing refuses:
    // the program's close has written its refusal to the log already, and
    // the window's close leaves the plant's words at rest.
    if (plat::TerminationRequested())
        return true;
    // Refuses silently. It stands before the calibration test, so in this setup no box appears
    // even while a remote calibration is running.
    if (app_.NoldMode && app_.PlcFlag && doc_.RemoteModeFlag)
        return false;
    if (BlocksCloseForRemoteCalibration()) {
        host_.MessageBox(kCloseRefusedText, kCloseRefusedCaption, plat::ui::MB_OK);
        return false;
    }
    return true;
}

void WindowCommands::UpdateErrorWarningDisplay(CmdUI& ui) {
    const recipes::RecipeRecord& r = doc_.AppliedRecipe;
    // This local hides the mode() member and is taken from the applied recipe's own mode.
    const bool mode = r.mode == recipes::ModeScan || r.mode == recipes::ModeTrend || r.mode == recipes::ModeHeLeak;
    // The command is greyed while its panel is already shown. MultiAlarmFlag selects which panel
    // is asked about, 2 with it and 0 without.
    ui.Enable(!locked() && live_ && r.pressureWarningActive != 0 && mode &&
              !host_.LampPanelShown(app_.MultiAlarmFlag ? 2 : 0));
}

// ---------------------------------------------------------------- routing

void WindowCommands::Install(plat::ui::CommandTarget& t) {
    for (int id : {ID_VIEW_DISPLAY_BAR, ID_VIEW_CONTROL_BAR, ID_VIEW_RECIPE_BAR, ID_VIEW_TOOLS_BAR, ID_VIEW_MODE_BAR}) {
        t.OnCommand(id, [this, id] { OnBarToggle(id); });
        t.OnUpdateCommand(id, [this, id](CmdUI& ui) { UpdateBarToggle(id, ui); });
    }
    t.OnCommand(ID_Y_AXIS_LINEAR, [this] { OnYAxisLinear(); });
    t.OnUpdateCommand(ID_Y_AXIS_LINEAR, [this](CmdUI& ui) { UpdateYAxisLinear(ui); });
    t.OnCommand(ID_Y_AXIS_LOG, [this] { OnYAxisLog(); });
    t.OnUpdateCommand(ID_Y_AXIS_LOG, [this](CmdUI& ui) { UpdateYAxisLog(ui); });
    t.OnCommand(ID_TOOLS_BACKGROUND, [this] { OnBackground(); });
    t.OnUpdateCommand(ID_TOOLS_BACKGROUND, [this](CmdUI& ui) { UpdateBackground(ui); });
    t.OnCommand(ID_TOOLS_INTEGRATE, [this] { OnIntegrate(); });
    t.OnUpdateCommand(ID_TOOLS_INTEGRATE, [this](CmdUI& ui) { UpdateIntegrate(ui); });
    t.OnCommand(ID_BASELINE_TREND, [this] { OnTrendBaseline(); });
    t.OnUpdateCommand(ID_BASELINE_TREND, [this](CmdUI& ui) { UpdateTrendBaseline(ui); });
    t.OnCommand(ID_BASELINE_SCAN, [this] { OnScanBaseline(); });
    t.OnUpdateCommand(ID_BASELINE_SCAN, [this](CmdUI& ui) { UpdateScanBaseline(ui); });
    // Local, Remote, the mode setting and the IP address get only their enabling rule here; this
    // class installs no action for them.
    t.OnUpdateCommand(ID_LOCAL_MODE, [this](CmdUI& ui) { UpdateLocalMode(ui); });
    t.OnUpdateCommand(ID_REMOTE_MODE, [this](CmdUI& ui) { UpdateRemoteMode(ui); });
    t.OnUpdateCommand(ID_MEASUREMENT_MODE_SETTING, [this](CmdUI& ui) { UpdateMeasurementModeSetting(ui); });
    t.OnUpdateCommand(ID_OPTIONAL_IP_ADDRESS, [this](CmdUI& ui) { UpdateOptionalIpAddress(ui); });
    t.OnCommand(ID_ERROR_WARNING_DISPLAY, [this] { host_.OpenLampPanel(); });
    t.OnUpdateCommand(ID_ERROR_WARNING_DISPLAY, [this](CmdUI& ui) { UpdateErrorWarningDisplay(ui); });
    // Commands whose windows do not exist yet.
    for (int id : {ID_UNIT_MAINTENANCE, ID_AUTO_MASS_CALIBRATION})
        t.OnCommand(id, [this, id] { host_.RunUnitService(id); });
    t.OnUpdateCommand(ID_UNIT_MAINTENANCE, [this](CmdUI& ui) { UpdateUnitMaintenance(ui); });
    t.OnUpdateCommand(ID_AUTO_MASS_CALIBRATION, [this](CmdUI& ui) { UpdateAutoMassCalibration(ui); });
}

}  // namespace sensorwindow
