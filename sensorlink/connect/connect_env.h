#pragma once
// What the connect sequence and the document command operations need of the
// windows and the plant links around them. The sensor window and the plant
// code implement these; until they exist the program uses plain stand-ins
// and the tests use recording fakes.
#include <functional>
#include <string>

class CVarnixMVXDoc;

namespace sensorconnect {

class DocCommandOps;

// Message box styles (the window layer's values).
enum BoxStyle : unsigned {
    kBoxOk = 0x0,
    kBoxYesNo = 0x4,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
    kBoxTaskModal = 0x2000,
};

// Why a sensor's PLC status bits are all cleared (the alarm log's suffix).
inline constexpr int kPlcClearSensorShutoff = 1;
inline constexpr int kPlcClearRecipeChange = 3;

// Which window owns a box: none, the main window, or the active sensor window.
enum class BoxOwner { None, MainWindow, ActiveChild };

// The calls the connect sequence and the document operations make on a
// sensor's window (the sensor window of the measurement sequencing).
class SensorWindowCalls {
public:
    virtual ~SensorWindowCalls() = default;
    // The window's message line ("The sensor is being set.").
    virtual void ShowChildMessage(const std::string& text) { (void)text; }
    virtual void CloseChildMessage() {}
    virtual void SetYAxisScaleButtons(int logFlag) { (void)logFlag; }
    virtual void SetLocalRemote(int remote, int flag) { (void)remote, (void)flag; }
    virtual void CheckModeButton(int mode) { (void)mode; }
    // LampState: 0 unlit, 1 lit, 2 red, 3 grey.
    virtual void SetTpInterlockLamp(int state) { (void)state; }
    virtual void SetTpSetpointLamp(int state) { (void)state; }
    virtual void SetErrorLamp(int state) { (void)state; }
    virtual void SetWarningLamp(int state) { (void)state; }
    virtual void StartTimer(int id, int ms) { (void)id, (void)ms; }
    virtual void KillTimer(int id) { (void)id; }
    virtual void SetDegasTimer(bool on) { (void)on; }
    // The window's switch-on (its FIL state): `done` hears at its end
    // whether the unit was switched on; a switch-on cut meanwhile calls
    // nobody.
    virtual void SwitchFilamentOn(bool enableMes, std::function<void(bool)> done) {
        (void)enableMes;
        if (done)
            done(true);
    }
    virtual void SwitchMeasurement(bool start) { (void)start; }
    virtual void SetWaitFlag(bool on) { (void)on; }
    // The time one Trend cycle of the running measurement takes (ms).
    virtual int TrendCycleTimeMs() { return 0; }
    virtual void ClosePartialPressurePanel() {}
    // The He calibration state window and its one-second refresh (timer 13).
    virtual void StartSemAdjustTimer() {}
    virtual void StopSemAdjustTimer() {}
    virtual void ShowSemAdjustStatus() {}
    virtual void CloseSemAdjustStatus() {}
    // The document's close cuts a running He calibration short: it ends
    // through the window's one end of it. False: no window ended it.
    virtual bool EndHeCalibrationOnClose() { return false; }
    // The plant asked for a sensitivity calibration that the window serves
    // (it switches to the Calibration recipe by itself).
    virtual bool PlantCalibrationUnderway() { return false; }
    // The window's automatic operation holds until Local: the unit refused
    // what the connect downloaded, and nothing starts on it by itself.
    virtual void HoldAutomaticStart() {}
    // The sensor's PLC status word was cleared: the window's usage-limit
    // states start afresh.
    virtual void ForgetUsageStates() {}
    // The unit answers again after its link was lost, maybe restarted at
    // its power-on settings: before anything else is sent, the window brings
    // it back to what the program shows. False when the unit is still not
    // reached or refused a step of it (nothing else is then sent).
    virtual bool BringUnitBack() { return true; }
};

// The program around a connecting sensor: boxes, the main window's connect
// message, the plant and host links, other programs.
class ConnectEnvironment {
public:
    virtual ~ConnectEnvironment() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style, BoxOwner owner) = 0;
    // A box of a connected sensor's measurement (a command it refused):
    // through the sensor window's reporting, which holds it back while a
    // reply or timer step of the sensor is under way. The default shows it
    // as MessageBox does.
    virtual void ReportSensorBox(int sensor, const std::string& text, const std::string& caption, unsigned style) {
        (void)sensor;
        MessageBox(text, caption, style, BoxOwner::ActiveChild);
    }
    // The program is ending (an Exit that went through, a termination
    // request): the connect ends after the exchange under way, takes no
    // further step and shows nothing.
    virtual bool ConnectShouldEnd() { return false; }
    virtual void ShowConnectMessage(int sensor) { (void)sensor; }
    virtual void CloseConnectMessage() {}
    // PLC status bit of a sensor (kind 0 status word, 1 status event in the alarm log).
    virtual void SetAlarmBit(int sensor, int bit, bool on, int kind) { (void)sensor, (void)bit, (void)on, (void)kind; }
    // Every PLC status bit of the sensor off and every plant output at rest,
    // degas-complete and calibration status included: the sensor leaves (its
    // window closes) or its recipe changes in Remote. The alarm log's clear
    // line names why (1 the sensor shuts off, 3 a recipe change).
    virtual void PutOutputsAtRest(int sensor, int kind) { (void)sensor, (void)kind; }
    // A connection of the sensor begins: what its last window still left
    // waiting to go to rest in the plant's words goes now, before anything
    // of the new connection.
    virtual void SettlePlantOutputs(int sensor) { (void)sensor; }
    virtual void StartPlcLink() {}
    // Serial host port: true when it opened.
    virtual bool OpenHostPort(int port, int baud, int mode) { (void)port, (void)baud, (void)mode; return false; }
    virtual void ClearHostSensor(int sensor) { (void)sensor; }
    // The serial host line's error state of the sensor (2) back to no data.
    virtual void ClearHostLineError(int sensor) { (void)sensor; }
    // Host data link (TavikFlag): the sensor's result header rebuilt from the
    // document; the sensor's lines per block (0 when the link has none) and
    // its change (clamped by the link).
    virtual void BuildHostResultHeader(CVarnixMVXDoc& doc) { (void)doc; }
    virtual int HostSampleCount(int sensor) { (void)sensor; return 0; }
    virtual void SetHostSampleCount(int sensor, int count) { (void)sensor, (void)count; }
    // Ver.2 analog board (sensor 1): digital output, status level, channels to 0 V.
    virtual void SetDigitalOutput(int output, int value) { (void)output, (void)value; }
    virtual void SetStatusLevel(int level) { (void)level; }
    virtual void ZeroAnalogOut2() {}
    // A live document's close or save: the sensor's analog outputs to 0 V
    // (the first board's channel when `firstBoard`; the Ver.2 channels for
    // sensor 1).
    virtual void ZeroAnalogOutputs(int sensor, bool firstBoard) { (void)sensor, (void)firstBoard; }
    // Switches a document's partial-pressure alarms off (both levels; reason
    // as the alarm log's clear lines), also while its window closes.
    virtual void ClearPressureAlarms(CVarnixMVXDoc& doc, bool scan, int reason) { (void)doc, (void)scan, (void)reason; }
    // A recipe applied to the document: with its partial-pressure outputs
    // active, which outputs its alarm state has on (bit 0 error, bit 1
    // warning); with them off, the alarm state is cleared (0).
    virtual int RecipeAlarmOutputs(CVarnixMVXDoc& doc, bool active) { (void)doc, (void)active; return 0; }
    // A program announced under `title` is running.
    virtual bool ProgramPresent(const std::string& title) { (void)title; return false; }
    virtual bool StartProgram(const std::string& path) { (void)path; return false; }
    // Runs `fn` on the window thread once `ms` milliseconds of the program's
    // clock have passed; the thread serves every window meanwhile. Default:
    // at once.
    virtual void After(int ms, std::function<void()> fn) {
        (void)ms;
        fn();
    }
    virtual void ArrangeGraphOnly() {}
    virtual void SaveSensorSettings(int sensor) { (void)sensor; }
    // The profile's changes written to its file now (a failure is told
    // there).
    virtual void FlushProfile() {}
    // The document and window of a connecting sensor: creates both and
    // returns the document (owned by its window), or null.
    virtual CVarnixMVXDoc* CreateSensorDocument(int sensor) { (void)sensor; return nullptr; }
    // The document's command operations exist: its setting commands
    // (Control Panel, Recipe, comment...) can be installed in its window.
    virtual void InstallDocumentCommands(int sensor, DocCommandOps& ops) { (void)sensor, (void)ops; }
    // The window calls of a sensor's window; null when it has none.
    virtual SensorWindowCalls* Window(int sensor) { (void)sensor; return nullptr; }
};

}  // namespace sensorconnect
