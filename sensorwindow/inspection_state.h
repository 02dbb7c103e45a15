#pragma once
// The factory inspection program of a sensor window: its activities, the
// per-window state the steps work on, the inspection tool bar (423) and the
// inspection bar (435) with the Access check box and ID, and the rule that
// enables the seventeen inspection commands.
//
// The steps themselves are installed by the program (they reach dialogs and
// the result database); the window keeps their state, dispatches their
// timers and closes the measurement handshake.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "platform/ui/command_tables.h"
#include "platform/ui/dialog_template.h"

namespace sensorwindow {

inline constexpr int IDR_INSPECTION_BAR = 423;   // tool bar
inline constexpr int IDD_INSPECTION_BAR = 435;   // dialog bar
inline constexpr int IDC_ACCESS_CHECK = 2647, IDC_ACCESS_ID = 2648;

// Every inspection activity of a window: the full initialisation, the
// fourteen steps, and the two windows that count as busy while open.
enum class InspectActivity : int {
    InitAll,
    Gc1Gc2,
    Degas,
    LeakTest,
    TpCalib,
    Sens,
    Linearity,
    Inspect,
    ResolutionWindow,
    RfPanel,
    Base,
    Gc1,
    Local,
    Zb,
    Parameter,
    Mass,
    Reso,
    Count
};
inline constexpr int kInspectActivityCount = int(InspectActivity::Count);

// Command ids of the activities (same order) and the timers of the steps.
inline constexpr std::array<int, kInspectActivityCount> kInspectCommandIds = {
    32964, 32965, 32968, 32969, 32970, 32971, 32972, 32973, 32974, 32966, 32967, 32975, 32982, 32979, 32981, 32987,
    32985};
// 0: the activity has no step timer.
inline constexpr std::array<int, kInspectActivityCount> kInspectTimerIds = {
    0, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116};
inline constexpr int kFirstInspectTimer = 101, kLastInspectTimer = 116;

// -1 when the id is no inspection command / timer.
int InspectActivityOfCommand(int commandId);
int InspectActivityOfTimer(int timerId);

// The activity whose settings file section is `section` (-1: none).
int InspectActivityOfSection(const std::string& section);

// One section of the settings file as the last set-up read it.
struct InspectSection {
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
    int Int(const std::string& key, int def = 0) const {
        auto it = ints.find(key);
        return it == ints.end() ? def : it->second;
    }
    std::string Text(const std::string& key) const {
        auto it = texts.find(key);
        return it == texts.end() ? std::string() : it->second;
    }
};

inline double NotRecorded() { return std::numeric_limits<double>::quiet_NaN(); }

struct InspectionState {
    // Per activity: 0 idle, otherwise the step's state (10 for the full
    // initialisation and the two windows while they run).
    std::array<int, kInspectActivityCount> State{};
    int SubStep = 0;   // SENS, INSPECT and BASE
    // The step's section of "Inspect%d.INI" as its set-up left it.
    std::map<std::string, InspectSection> Settings;
    // Values the Trend processing records while the steps measure (not
    // finite: not recorded since the measurement started).
    double TpCalibValue = NotRecorded();
    double TpCalibFirst = NotRecorded();   // the pressure the CO factor was made from
    double SensValue = NotRecorded();
    std::array<double, 5> LocalValues{NotRecorded(), NotRecorded(), NotRecorded(), NotRecorded(), NotRecorded()};
    float BaseMaximum = 0.0f;
    int BaseIndex = -1;
    std::array<int, 128> ParameterResultTable{};
    std::string ParameterLog;
    std::int64_t AnalogStart = 0;
    std::array<int, kInspectActivityCount> StopRequested{};
    // 1: a step started a measurement; 2: the window saw it stop.
    int MeasurementEndHandshake = 0;
    // The Access ID read at the set-up.
    std::uint64_t AccessId = 0;

    int& Of(InspectActivity a) { return State[std::size_t(a)]; }
    int Of(InspectActivity a) const { return State[std::size_t(a)]; }
};

// The enabling rule of an inspection command: the settings lock is off and
// every activity but the command's own is idle; GC1 and GC2 needs an SEM,
// LINEARITY and ZB need sensor kind 1.
bool InspectCommandEnabled(const InspectionState& s, int commandId, bool settingsLocked, bool semFitted,
                           int sensorKind);
// The Access controls may be used: every activity but MASS and RESO is idle.
bool AccessControlsFree(const InspectionState& s);

const plat::ui::ToolBarTemplate& InspectionToolBarTemplate();   // 423
const plat::ui::DialogTemplate& InspectionBarTemplate();        // 435
void RegisterInspectionStrings();

}  // namespace sensorwindow
