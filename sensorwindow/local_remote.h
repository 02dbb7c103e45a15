#pragma once
// Local and Remote operation of a sensor window: the Mode bar's Local and
// Remote commands, the "Measurement mode" dialog (also for all the other
// connected sensors), the sensor's variable IP address, the Recipe setting
// bar's previous-recipe commands, and SetLocalRemote, which puts the window
// into the state of Local or Remote operation.
//
// Everything runs on the main window thread. Sensor exchanges and boxes may
// dispatch window messages, so after each of them the window can be gone
// (WindowHost::Gone); the handlers then stop without touching it again.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/doc_services.h"
#include "sensorwindow/reply_fields.h"
#include "sensorwindow/sequencer.h"
#include "sensorwindow/window_commands.h"

class CVarnixMVXApp;
class CVarnixMVXDoc;

namespace sensorwindow {

// The Recipe setting bar's buttons (the Mode bar's and the menu's ids are
// in window_commands.h).
inline constexpr int ID_PREV_SCAN = 32795, ID_PREV_TREND = 32796, ID_PREV_ANALOG = 32797,
                     ID_PREV_CALIBRATION = 32823, ID_PREV_DEGAS = 32824, ID_PREV_HE_LEAK = 32862;
// The mode of a Recipe setting bar button (0 for none); the button of a mode
// is ModeButtonOf (bars.h).
int PreviousRecipeMode(int commandId);

// Sensor-window state of Local/Remote operation that the data file does not
// carry. (The automatic sequence's calibration state and the return to Local
// after a degas are its own, AutoState.)
struct LocalRemoteState final : doc::DocExtension {
    int ModeChangeStop = 0;          // the next stop comes from a mode change: it asks nothing
    int ManualOnly = 0;              // Remote is not offered for this sensor
    int PressureOnly = 0;            // the sensor's plant outputs accept only pressure
    int AutoStateWord[2] = {};       // the automatic sequence's two state words
    // The last remote calibration as the plant was told it: 2 ended well
    // while the plant still holds its request, 3 stopped or failed (kept
    // until Local), else 0. A Remote window in Calibration mode with 2 or 3
    // refuses to close.
    int RemoteCalibState = 0;
};
LocalRemoteState& ModeState(CVarnixMVXDoc& d);

// Y-axis units (recipe bytes): 0 ion current [A], 1 pressure [Pa], 2 concentration [ppm].
enum class UnitRefusal { None, CurrentToPa, PpmToPa, PpmToPaOrA };
// Why Remote operation is refused for the axis unit of a mode (checked only
// under the PLC or CC-Link IE link).
UnitRefusal RemoteUnitRefusal(int mode, int trendUnit, int scanUnit, bool pressureOnly);
const char* UnitRefusalText(UnitRefusal r);

// "%03d.%03d.%03d.%03d".
std::string FormatAddress(const std::array<std::uint8_t, 4>& octets);
std::uint32_t AddressValue(const std::array<std::uint8_t, 4>& octets);

// Whether the sensor's last recipe of `mode` still fits: a number inside the
// recipe table whose sensor-type and mode bytes match.
bool PreviousRecipeFits(const CVarnixMVXApp& app, int sensor, int sensorType, int mode);

// What the previous-recipe buttons' enabling depends on.
struct RecipeButtonInputs {
    bool locked = false, fromFile = false, tavik = false, remote = false;
    bool measuring = false, autoHold = false, fits = false;
    int docMode = 0;
};
bool PreviousRecipeEnabled(int mode, const RecipeButtonInputs& in);

// What the Local/Remote commands need of their window beyond WindowHost.
class LocalRemoteHost {
public:
    virtual ~LocalRemoteHost() = default;
    // Mode bar: Remote checked and Local unchecked, or the reverse.
    virtual void CheckModeBar(bool remote) = 0;
    // Recipe setting bar: the button of a mode checked or unchecked.
    virtual void CheckRecipeButton(int mode, bool on) = 0;
    virtual void SendTotalPressureSettings(int kind) = 0;
    [[nodiscard]] virtual bool SetRecipeToSensor() = 0;
    // The view's degas button (stops a running degas).
    virtual void StopDegasThroughView() = 0;
    virtual void ShowChildMessage(const std::string& text) = 0;
    virtual void CloseChildMessage() = 0;
    // The reply text of a query, empty when it failed or had another length.
    virtual std::string QueryReply(const std::string& command, int expectedLength) = 0;
    // One command; true only when the sensor acknowledged it.
    virtual bool SendAcknowledged(const std::string& command) = 0;
    // "Variable IP Address Setting" for `sensor`; false on Cancel.
    virtual bool RunAddressDialog(int sensor, std::array<std::uint8_t, 4>& octets) = 0;
    // "Select Measurement mode"; false on Cancel.
    virtual bool RunModeDialog(int& mode, int allowed, int& otherSensors) = 0;
    // The Local/Remote commands of another sensor's window, null when it has none.
    virtual class LocalRemote* OtherWindow(int sensor) = 0;
    // Plant outputs of a change of operation.
    virtual void ClearHostSensor(int sensor) = 0;
    virtual void ClearPlcStatusWord(int sensor) = 0;
    virtual void ClearPlcOutputs(int sensor) = 0;
    virtual void ClearModeChangeAlarms(bool scan) = 0;   // errors and warnings, reason " (Mes. Mode Change)"
    virtual void WriteGasAlarmWords(int sensor) = 0;
    virtual void WriteCalcAlarmWords(int sensor) = 0;
    virtual void WriteCalibrationStatus(int sensor, int status) = 0;
    // Sensor 1 in Trend with the Ver.2 analog board: digital outputs 0 and 1
    // off and status level 3.
    virtual void ResetVer2Outputs() = 0;
    virtual void DestroyMainMessage() = 0;
    virtual void UpdateAllViews() = 0;
};

class LocalRemote {
public:
    LocalRemote(CVarnixMVXApp& app, CVarnixMVXDoc& doc, WindowSequencer& seq, WindowHost& win,
                LocalRemoteHost& host);

    int Sensor() const;

    // Mode bar and menu commands.
    void OnLocalMode();
    void OnRemoteMode();
    void OnMeasurementModeSetting();
    void OnOptionalIpAddress();
    // Recipe setting bar. False only when the unit refused the recipe's
    // download (the refusal has its box; the window shows the recipe).
    bool OnPreviousRecipe(int mode);
    bool PreviousRecipeButtonEnabled(int mode);
    // Operation state of the window; `kind` goes to the total-pressure
    // settings (-1 sends nothing).
    void SetLocalRemote(int remote, int kind);
    // The kind the commands pass: 1 when the sensor measures total pressure.
    int TotalPressureKind() const;
    // Whether the Mode bar shows Remote.
    bool RemoteShown() const { return remoteShown_; }

private:
    bool sensorMeasuring() const;
    // This sensor's change goes without its question (a run over the other
    // sensors switches it).
    bool questionsOff() const;
    bool autoCalibrationPending();
    void endAutoCalibration(bool restoreSem);
    void returnFromEndedAutoDegas();
    void returnFromEndedAutoCalibration(int modeBefore);
    void repairTrendRecipe();
    bool unitRefused();
    // A degas run ends for the change of operation; the change goes on with
    // `then` once the end has run (the unit held by the degas until then).
    void stopDegasForModeChange(std::function<void()> then);
    bool localDuringDegas(std::function<void()> again);
    // What Local and Remote do once a degas they ended is over (or when
    // none ran).
    void localAfterDegas();
    void remoteAfterDegas();
    // The dialog's choices; `then` goes on after them, unless the window
    // went.
    void dialogRemote(std::function<void()> then);
    void dialogLocal(std::function<void()> then);
    void dialogLocalAfterDegas();
    void enterRemoteIdle(bool longTitle);
    void checkTroubleAndStart();
    void leaveRemoteIdle();
    void resetVer2Outputs();
    void otherSensors(bool remote);
    bool ask(const std::string& text);
    void commError(const std::string& text);
    void repairSensorNumber();

    CVarnixMVXApp& app_;
    CVarnixMVXDoc& doc_;
    WindowSequencer& seq_;
    WindowHost& win_;
    LocalRemoteHost& host_;
    bool remoteShown_ = false;
};

}  // namespace sensorwindow
