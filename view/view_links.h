#pragma once
// What the view needs of its sensor window, of the sensor and of the plant
// settings. The sensor window and the plant links implement it; until they
// exist the view runs on the defaults (nothing connected, no host data).
#include <cstdint>
#include <string>

namespace view {

// Lamps of the sensor window the view sets.
enum class Lamp { Filament, Rf, Sem, TpInterlock, PpError, PpWarning, TpSetpoint, ExtInterlock };

// Host-data options of one sensor (PLC link settings).
struct HostDataOptions {
    int LotIdFlag = 0;          // "LotId_Flag"
    int SubNoFlag = 0;          // "SubNo_Flag"
    int PressAddress = 0;       // the host supplies a chamber pressure when non-zero
    int LotIdStrAddress = 0;
    int GlassIdStrAddress = 0;
    int LotGlassIdEnable = 0;   // global lot/glass-ID mode
};

class ViewLinks {
public:
    virtual ~ViewLinks() = default;

    // ---- sensor window ------------------------------------------------
    virtual void ResetSensorLamps() {}
    virtual void SetLamp(Lamp lamp, int state) { (void)lamp; (void)state; }
    virtual void CheckYAxisScaleButtons(int log) { (void)log; }
    virtual void CheckModeButton(int mode) { (void)mode; }
    virtual void KillStatusTimer() {}
    virtual void EnableFilamentCheck(bool on) { (void)on; }
    virtual void StartChamberStatusTimer() {}
    virtual void MaximizeFrame() {}
    // Removes a command from the main window's menus (the option is off).
    virtual void DeleteMainMenuCommand(int id) { (void)id; }

    // ---- the sensor ---------------------------------------------------
    // Command through the document's command path (reports its own failure).
    virtual bool SendCommand(const std::string& command, const std::string& operation) {
        (void)command; (void)operation;
        return false;
    }
    virtual bool SetFilament(bool on) { (void)on; return false; }
    virtual bool SetRfPower(bool on) { (void)on; return false; }
    virtual bool SetSemHighVoltage(bool on) { (void)on; return false; }
    virtual void SetLinkMeasuring(bool on) { (void)on; }
    virtual void ShowCommError(const std::string& text) { (void)text; }
    // The view's stop with the degas filament lit: the power and the
    // filament off as a step of the window (the unit's answers awaited).
    virtual void StopDegasPower() {}
    // A degas run began: it holds the unit until its end.
    virtual void DegasStarted() {}
    // The run's end is under way (it waits on the unit between its steps):
    // the button starts and stops nothing until it has run.
    virtual bool DegasEnding() { return false; }
    virtual void AppendCommLog(const std::string& text) { (void)text; }
    virtual std::int64_t Now();

    // ---- program-wide state -------------------------------------------
    virtual HostDataOptions HostData(int sensor) { (void)sensor; return {}; }
    // The host's latest chamber pressure for the sensor (Remote operation).
    virtual float HostPressure(int sensor) { (void)sensor; return 0.0f; }
    // The alarm log holds a status-error bit of the sensor.
    virtual bool StatusError(int sensor) { (void)sensor; return false; }
    virtual bool SensorConnected(int sensor) { (void)sensor; return false; }
    // The sensor has a document and it is measuring.
    virtual bool SensorMeasuring(int sensor) { (void)sensor; return false; }
    virtual std::string ChamberName(int sensor) { (void)sensor; return {}; }
    virtual std::string EquipmentName(int sensor) { (void)sensor; return {}; }

    // ---- main frame and document actions of the view's double clicks ----
    // Leaves the graph-only layout, tiles the windows and maximises this one.
    virtual void LeaveGraphOnlyLayout() {}
    virtual void ShowRecipe() {}
    virtual void InputComment() {}
    // The right click on the Analog graph: a calibration point at DAC value `dac`.
    virtual void SetCalibrationPoint(int dac) { (void)dac; }
    // The main message window ("Searching...") and its closing.
    virtual void ShowMainMessage(const std::string& text) { (void)text; }
    virtual void CloseMainMessage() {}
};

// The links used when the view has none of its own.
ViewLinks& NullViewLinks();

}  // namespace view
