#pragma once
// The automatic mass-number calibration of a sensor: the set-up dialog
// (masses chosen, kept per sensor in AutoMassCalib.INI) and the run, one step
// per tick of the sensor window's timer 40. The run measures three Analog
// sweeps, finds for each chosen mass the largest signal within five DAC
// points of where the mass is expected, records it in the document's
// calibration table and sends the table to the sensor.
#include <array>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

class CVarnixMVXDoc;

namespace calib {

inline constexpr int kCalibMasses = 400;
inline constexpr int IDD_MASS_CALIB = 389;
inline constexpr int IDC_MASS_LIST = 2544, IDC_MASS_COMBO = 2545, IDC_MASS_ADD = 1029, IDC_MASS_DELETE = 1030,
                     IDC_MASS_DELETE_ALL = 1031;
inline constexpr const char* kAutoMassCalibIni = "AutoMassCalib.INI";

using MassSelection = std::array<int, kCalibMasses>;

// [Sensor n] of AutoMassCalib.INI: keys "1" .. `lastMass` into entries 0 ..
// lastMass - 1.
MassSelection ReadMassSelection(const std::string& iniPath, int sensor, int lastMass);
// Writes "1" for each chosen mass 1 .. lastMass and removes the other keys,
// in one rewrite. Returns the number chosen.
int WriteMassSelection(const std::string& iniPath, int sensor, int lastMass, const MassSelection& s);

// The precondition messages of the set-up (empty when it may go on).
std::string MassCalibrationRefusal(int measurementMode, int recipeFirst, int recipeLast, int typeFirst, int typeLast);

class CDlgMassCalib : public plat::ui::Dialog {
public:
    CDlgMassCalib(QWidget* parent, int firstMass, int lastMass);
    MassSelection m_Selection{};
    int m_nFirstMass, m_nLastMass;

    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    void refresh();
};

// What the run reaches of the sensor window, its document and its sensor.
class MassCalibrationHost {
public:
    virtual ~MassCalibrationHost() = default;
    // False when the unit refused one of the conditions (its box is shown).
    virtual bool SendSensorConditions() = 0;
    [[nodiscard]] virtual bool SendTotalPressureSettings() = 0;
    virtual void RefreshViews() = 0;
    // The window's FIL sequence has the sensor switched on, and the unit
    // took the filament where the recipe switches it: the one state the run
    // trusts (the document's filament flag outlives a communication error).
    virtual bool FilamentOn() = 0;
    virtual void SwitchFilamentOn() = 0;
    // The switch-on is still settling.
    virtual bool SwitchingOn() = 0;
    // The filament the run switched on goes off again once the run's own
    // measurement has ended (not while the plant owns the unit).
    virtual void RestFilament() = 0;
    virtual bool MeasureCheckEnabled() = 0;
    virtual void StartMeasurement() = 0;
    // Builds the mass axis of the current Analog sweep.
    virtual void BuildMassAxis(float* axis, int capacity, int& count) = 0;
    virtual void RedrawAnalogGraph() = 0;
    // The range error's box, shown once the tick has returned (nobody is
    // waited for inside it), with the range alarm bit raised while it is.
    virtual void ReportRangeOver(const std::string& text) = 0;
    virtual void SendCalibrationData() = 0;
    virtual void ArmTimer(int ms) = 0;
    virtual void KillTimer() = 0;
    // The plant owns the unit (Remote): no automatic step of the operator's runs.
    virtual bool PlantOwnsUnit() = 0;
    // Stops the run's own measurement when it still runs.
    virtual void StopMeasurement() = 0;
    // The run's log file ("AutoMassCalib_%02ld.log" in the program folder).
    virtual std::string LogPath() = 0;
    // The run holds the sensor's unit from its start to its end, its own
    // measurement included: no other step begins meanwhile. False: another
    // step has the unit, and the run does not begin.
    virtual bool TakeUnit() = 0;
    // Every end of the run gives the unit back.
    virtual void GiveUnitBack() = 0;
};

class MassCalibrationRun {
public:
    static constexpr int kAxisSize = 8192;
    MassCalibrationRun(CVarnixMVXDoc& doc, MassCalibrationHost& host);

    // The set-up's result: the chosen masses; takes the unit and arms the
    // run at step 10. False (nothing armed) while another step has the unit.
    bool Start(const MassSelection& selection);
    // One tick of timer 40.
    void Tick();
    // The end of a measurement run (or of the link) as the sensor window
    // tells it: only notes it, the next tick ends the run.
    void RunEnded(const char* why, bool acknowledgedStop);
    // The one end of an unfinished run: a log line with the reason, the
    // run's measurement stopped, its timer ended, its state cleared. Every
    // interruption comes here; a later measurement is never counted.
    void End(const std::string& reason);

    int Step = 0;
    int Sweeps = 0;
    int MassIndex = 0;
    MassSelection Selection{};
    std::vector<float> Axis = std::vector<float>(kAxisSize, 0.0f);
    int AxisCount = 0;
    float NoiseLevel = 0;
    float PeakValue = 0;
    int NominalDac = 0;
    int PeakDac = 0;

private:
    void log(const std::string& text);
    // Why the run cannot go on at this tick (empty: it can).
    std::string interruption();
    void examineMass();
    int firstPointOf(double mass) const;
    float sweepAt(int i) const;

    CVarnixMVXDoc& doc_;
    MassCalibrationHost& host_;
    std::string logPath_;
    // A run end noted since the run's start was sent (empty: none).
    std::string runEnd_;
    bool runEndAcknowledged_ = false;
    // The run switched the filament on itself (the operator had it off).
    bool switchedOn_ = false;
    // Every end of the run, its own and each interruption: the filament it
    // switched on goes off again.
    void restFilament();
};

}  // namespace calib

using calib::CDlgMassCalib;
