#pragma once
// The sensor-setting commands of a connected sensor's document: Control
// Panel, T.P. interlock and setpoint, SEM interlock, T.P. coefficient,
// analyser protection, comment, host-link sample count, the recipe display
// and the recipe choice. Each runs its dialog (from HandlerDialogs) on
// copies of the document's values, stores them on OK, then downloads and
// saves what changed. A command whose dialog is not available is disabled.
#include <array>
#include <functional>
#include <string>

#include "document/varnix_doc.h"
#include "sensorlink/connect/connect_env.h"

class CVarnixMVXApp;

namespace sensorconnect {

class DocCommandOps;

// Command ids of the document's setting commands.
enum HandlerCommand : int {
    kCmdControlPanel = 32772,
    kCmdSelectRecipe = 32773,
    kCmdShowRecipe = 32812,
    kCmdInputComment = 32842,
    kCmdTpInterlock = 32844,
    kCmdTpSetpoint = 32845,
    kCmdSemInterlock = 32872,
    kCmdTavikSetting = 32878,
    kCmdTpCoefficient = 32881,
    kCmdAnalyzerProtect = 32883,
};

struct ControlPanelData {
    int Sensor = 0, Mode = 0, FilButtonOn = 0, Measuring = 0, SemOn = 0, LoadedFromFile = 0;
    std::array<int, 3> FilButton{};
    int Sem = 0, SemMin = 0, SemMax = 0, SemVoltMin = 0, SemVoltMax = 0, Slope = 0;
    int Collector = 0, Filament = 0, TypeIndex = 0, Amplification = 0, Family = 0, Emission = 0;
    bool CollectorChoice = true;
    int Fil1TimeAlarm = 0, Fil2TimeAlarm = 0, SemTimeAlarm = 0;
};

// The panel's view of a document: its mode, states, SEM range and the
// choices its sensor type allows (no collector without an SEM, none in
// Calibration, one filament only where the head has one). The window's FIL
// state and the filament time alarms are the caller's to add.
ControlPanelData ControlPanelDataOf(const CVarnixMVXDoc& d);

// T.P. interlock (mode 0), T.P. setpoint (mode 1) and SEM interlock (mode 2).
struct PressureSettingData {
    int Sensor = 0, Mode = 0;
    std::string Pressure;  // in the program's unit, as ProtectionPressureText writes it
    int Active = 0;
};

struct AnalyzerProtectData {
    std::array<doc::ImAiRow, doc::kImAiRows> Rows{};
    int Scan = 0, Trend = 0, Warning = 0, Stop = 0;
    bool ApplyToOthers = false;
};

struct RecipeEditorRequest {
    std::string Title;
    bool Editable = false;
    int RecipeNumber = 0;
    int Mode = 0;
    recipes::RecipeRecord Recipe{};  // in: the applied recipe; out: the edited one
};
enum class EditorResult { Cancel, Ok, Apply };

struct RecipeSelectorRequest {
    int Measuring = 0, LoadedFromFile = 0, TypeIndex = 0, Current = 0, Sensor = 0, Family = 0;
};
struct RecipeSelectorResult {
    int Chosen = -1;             // the slot chosen with OK, -1 none
    bool OtherSensors = false;   // the option to apply it to the other sensors
    bool RecipesChanged = false; // recipes were edited, made or deleted in the selector
};

// The dialogs of other subsystems; each returns true on OK.
class HandlerDialogs {
public:
    virtual ~HandlerDialogs() = default;
    // Whether the command's dialog exists.
    virtual bool Has(int commandId) const = 0;
    virtual bool ControlPanel(ControlPanelData& d) { (void)d; return false; }
    virtual bool PressureSetting(PressureSettingData& d) { (void)d; return false; }
    virtual bool TpCoefficient(int sensor, std::string& text) { (void)sensor, (void)text; return false; }
    virtual bool AnalyzerProtect(AnalyzerProtectData& d) { (void)d; return false; }
    virtual bool Comment(std::string& text) { (void)text; return false; }
    virtual bool TavikSetting(int sensor, std::string& count) { (void)sensor, (void)count; return false; }
    virtual EditorResult RecipeEditor(RecipeEditorRequest& r) { (void)r; return EditorResult::Cancel; }
    // Runs the selector; the result says what it reports (also after Cancel).
    virtual void RecipeSelector(const RecipeSelectorRequest& r, RecipeSelectorResult& out) { (void)r, (void)out; }
};

// What the handlers reach of the sensor's window and of the other sensors;
// an unset call does nothing.
struct HandlerWindowLinks {
    // The window's FIL state: its FIL sequence has switched the sensor on.
    std::function<bool()> filamentSwitchedOn;
    // Leaving the Degas mode: the window's FIL box, and its MES box too
    // when `measureToo`, are enabled again.
    std::function<void(bool measureToo)> enableChecksAfterDegas;
    // After the Control Panel's OK: the window reads a standing ON-time
    // alarm's counter again and its next hourly check reads both counters.
    std::function<void()> refreshOnTimes;
    // Applies recipe `slot` to another connected sensor of `sensorType`.
    std::function<void(int sensor, int slot, int sensorType)> applyRecipeToSensor;
    // The recipe file was written: the window's view rebuilds its legend
    // lists at its next paint.
    std::function<void()> requestLegendRefresh;
};

class DocCommandHandlers {
public:
    DocCommandHandlers(CVarnixMVXApp& app, DocCommandOps& ops, ConnectEnvironment& env, HandlerDialogs& dialogs);

    bool IsEnabled(int commandId) const;
    void OnControlPanel();
    void OnTpInterlock() { pressureSetting(0); }
    void OnTpSetpoint() { pressureSetting(1); }
    void OnSemInterlock() { pressureSetting(2); }
    void OnTpCoefficient();
    void OnAnalyzerProtect();
    void OnInputComment();
    void OnTavikSetting();
    void OnShowRecipe();
    void OnSelectRecipe();

    HandlerWindowLinks Links;

private:
    CVarnixMVXApp& app_;
    DocCommandOps& ops_;
    ConnectEnvironment& env_;
    HandlerDialogs& dialogs_;

    CVarnixMVXDoc& doc() const;
    void pressureSetting(int mode);
    void requestLegendRefresh();
    bool refusedWhileBusy(const std::string& caption);
    // After a recipe change: the window's check boxes when the Degas mode was left.
    void afterModeChange(int previousMode);
    bool filamentSwitchedOn() const;
    void applyToOtherSensors(int slot);
};

// "Recipe for Sensor%d..." and whether the recipe may be changed.
std::string RecipeDisplayTitle(const CVarnixMVXApp& app, const CVarnixMVXDoc& doc, bool& editable);

}  // namespace sensorconnect
