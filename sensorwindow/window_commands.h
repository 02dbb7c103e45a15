#pragma once
// The sensor window's own commands that are not measurement sequencing:
// showing and hiding its five bars, the Y-axis scale, the Background and
// Integrate tools, the two baseline-subtraction switches, the close rule, and
// the enabling rules of the Local/Remote, measurement-mode and IP-address
// controls. Commands whose windows do not exist yet stay greyed.
//
// The rules and handlers work on the document and the application's flags;
// whatever they need of the window, the view and the plant goes through
// WindowCommandHost, so tests drive them without a window.
//
// The settings lock: menu items are greyed by the main frame's lock for
// every command; the rules here decide only for bar buttons, which are
// asked without that lock (the linear Y-axis button stays usable while
// locked).
#include <functional>
#include <string>

#include "document/varnix_doc.h"
#include "platform/ui/frame.h"

class CVarnixMVXApp;

namespace sensorwindow {

// Command ids of the sensor window's menu and bars.
inline constexpr int ID_Y_AXIS_LINEAR = 32789, ID_Y_AXIS_LOG = 32790;
inline constexpr int ID_VIEW_DISPLAY_BAR = 32799, ID_VIEW_CONTROL_BAR = 32800, ID_VIEW_RECIPE_BAR = 32801,
                     ID_VIEW_TOOLS_BAR = 32867, ID_VIEW_MODE_BAR = 32875;
inline constexpr int ID_TOOLS_BACKGROUND = 32863, ID_TOOLS_INTEGRATE = 32864;
inline constexpr int ID_LOCAL_MODE = 32873, ID_REMOTE_MODE = 32874, ID_MEASUREMENT_MODE_SETTING = 32876,
                     ID_OPTIONAL_IP_ADDRESS = 32920;
inline constexpr int ID_BASELINE_TREND = 32896, ID_BASELINE_SCAN = 32950;
inline constexpr int ID_ERROR_WARNING_DISPLAY = 32843, ID_UNIT_MAINTENANCE = 32916,
                     ID_AUTO_MASS_CALIBRATION = 32948, ID_ANALOG_OUTPUT_SETTING = 32859,
                     ID_ANALOG_OUTPUT2_SETTING = 32889;

// Bar ids (also the ids of their tool-bar tables).
inline constexpr int IDR_DISPLAY_BAR = 158, IDR_RECIPE_BAR = 160, IDR_TOOLS_BAR = 257, IDR_MODE_BAR = 259;

// The messages of the tools and the baseline switch.
inline constexpr const char* kBackgroundOnText =
    "Designate the background position.\n  Designating method 1: Double-click after determining a position.\n"
    "  Designating method 2: Single click + press [Enter] key after determining position.";
inline constexpr const char* kBackgroundOffText = "Stop background processing.";
inline constexpr const char* kBackgroundCaption = "Background processing";
inline constexpr const char* kIntegrateOnText = "Designate the integration range by drag & drop of the mouse.";
inline constexpr const char* kIntegrateOffText = "Stop integral processing.";
inline constexpr const char* kIntegrateCaption = "Integral processing";
inline constexpr const char* kDataLostQuestion = "When this setting is changed, data is lost. \nAre you Sure ?";
inline constexpr const char* kBaselinePriorityQuestion =
    "Mass number of recipes same as mass number used by Baseline subtraction is selected. \n"
    "I give priority to Baseline subtraction. Are you Sure ?";
inline constexpr const char* kCloseRefusedText = "Chenge [Local] mode.";
inline constexpr const char* kCloseRefusedCaption = "Infomation";

// Baseline state of a sensor's document that the window's commands keep; no
// data file carries it. (The tools' pick requests are the view's
// `BackgroundPending` and `IntegrationRequested`.)
struct WindowDocState : doc::DocExtension {
    int TrendBaseline = 0;          // Trend baseline subtraction switched on
    int ScanBaseline = 0;           // Scan baseline subtraction switched on
    int ScanBaselineSaved = 0;      // the copy kept with the measured data
    int UnitMaintOpen = 0;          // the unit maintenance window of this sensor is open
};

WindowDocState& WindowState(CVarnixMVXDoc& d);

// What the commands reach outside the document and the application.
class WindowCommandHost {
public:
    virtual ~WindowCommandHost() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
    virtual bool BarVisible(int barId) const = 0;
    // Shows (docked where it was) or hides a bar and lays the window out again.
    virtual void ShowBar(int barId, bool show) = 0;
    // The view: redraw the graph; forget a pending pick position or range.
    virtual void RedrawGraph() {}
    virtual void ClearPendingPick() {}
    virtual void ClearPendingRange() {}
    // The document's background copy goes.
    virtual void FreeBackgroundCopy() {}
    // Applies the document's recipe to the sensor again; false when the unit
    // refused it (the refusal has its box).
    [[nodiscard]] virtual bool SetRecipeToSensor() { return true; }
    // The PLC link's calibration-start address of a sensor (0: none).
    virtual int CalibrationStartAddress(int sensor) { (void)sensor; return 0; }
    // The remote calibration state of a sensor: 0 none, 1 requested or
    // running, 2 ended, 3 refused or failed.
    virtual int RemoteCalibrationState(int sensor) { (void)sensor; return 0; }
    // The sensor unit services the program supplies (the maintenance window
    // 32916, the automatic mass calibration 32948): whether the window has
    // one for `commandId`, and running it.
    virtual bool HasUnitService(int commandId) const { (void)commandId; return false; }
    virtual void RunUnitService(int commandId) { (void)commandId; }
    // The held lamp panel of a kind (0 one set, 1 Scan, 2 five conditions)
    // has a visible window.
    virtual bool LampPanelShown(int kind) const { (void)kind; return false; }
    // Command 32843: opens the lamp panel of the recipe and alarm scheme.
    virtual void OpenLampPanel() {}
};

class WindowCommands {
public:
    WindowCommands(CVarnixMVXApp& app, CVarnixMVXDoc& doc, bool live, WindowCommandHost& host);

    // Registers the handlers and update rules on the window's command target.
    void Install(plat::ui::CommandTarget& target);

    // Bars.
    void UpdateBarToggle(int commandId, plat::ui::CmdUI& ui);
    void OnBarToggle(int commandId);
    static int BarOfCommand(int commandId);
    // Y-axis scale.
    void UpdateYAxisLinear(plat::ui::CmdUI& ui);
    void UpdateYAxisLog(plat::ui::CmdUI& ui);
    void OnYAxisLinear();
    void OnYAxisLog();
    // Tools.
    void UpdateIntegrate(plat::ui::CmdUI& ui);
    void UpdateBackground(plat::ui::CmdUI& ui);
    void OnBackground();
    void OnIntegrate();
    // Baseline subtraction.
    void UpdateTrendBaseline(plat::ui::CmdUI& ui);
    void OnTrendBaseline();
    void UpdateScanBaseline(plat::ui::CmdUI& ui);
    void OnScanBaseline();
    // Local/Remote, measurement mode and IP address (enabling only).
    void UpdateLocalMode(plat::ui::CmdUI& ui);
    void UpdateRemoteMode(plat::ui::CmdUI& ui);
    void UpdateMeasurementModeSetting(plat::ui::CmdUI& ui);
    void UpdateOptionalIpAddress(plat::ui::CmdUI& ui);
    // Sensor unit maintenance and the automatic mass calibration.
    void UpdateUnitMaintenance(plat::ui::CmdUI& ui);
    void UpdateAutoMassCalibration(plat::ui::CmdUI& ui);
    // 32843: unlocked, a live window, alarms active in a Scan, Trend or He
    // leak recipe, and the panel of the scheme in force not shown.
    void UpdateErrorWarningDisplay(plat::ui::CmdUI& ui);

    // The close rule: false keeps the window open (with its message when
    // one is due).
    bool AllowClose();
    // A window in Calibration mode under Remote operation whose remote
    // calibration has ended or failed.
    bool BlocksCloseForRemoteCalibration();

private:
    bool locked() const;
    int mode() const { return doc_.MeasurementMode; }
    bool pressureInput1() const;
    bool autoFlagsClear();
    int& trendBaselineSetting();

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    bool live_;
    WindowCommandHost& host_;
};

}  // namespace sensorwindow
