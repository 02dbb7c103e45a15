#pragma once
// One simulated sensor control unit: its state and the replies it gives.
// No sockets here: SimSensor turns the text of one command (without the
// "#nn" label and the CR LF) into the datagrams of its reply, so tests can
// use it directly and the network engine (sim_engine.h) only carries bytes.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace sensorsim {

// Values the sensor reports, scripted by tests and the demo. Currents are in
// amperes; time is counted in data replies since the measurement start, so a
// script gives the same values on every run.
struct Generator {
    struct Peak {
        double current = 1e-9;
        double stepAt = -1;       // reply number at which the value jumps
        double stepFactor = 1;    // factor applied from stepAt on
        double rampPerReply = 0;  // relative change per reply (0.01 = +1 %)
        // Further steps (reply, factor), ascending: from each reply on, its
        // factor replaces the one before, so a value can cross a threshold
        // and come back.
        std::vector<std::pair<long, double>> steps;
        // When above 0 the steps start again every `stepCycle` replies, so
        // the value keeps crossing a threshold now and then.
        long stepCycle = 0;
        // Factors taken in turn, one per reply (reply k gets factor k modulo
        // their number), so that each reply's value differs from the last.
        std::vector<double> cycle;
    };
    double baseline = 1e-13;          // every mass without a peak
    std::map<int, Peak> peaks;        // mass number -> peak
    double totalPressure = 2.5e-4;    // Pa
    // Volts of the analog inputs; "AN" reads the external gauge on input 1,
    // so its gauge 1 answers what the data replies carry.
    double analogInput1 = 1.23, analogInput2 = 0.0;
    int degasCurrentTenths = 125;     // 12.5 mA
    // Gain of the SEM collector ("SS" with "S1"): `semGain` at setting
    // `semGainSetting`, ten times more every `semGainDecade` setting units
    // (0: the gain stays `semGain`). The Faraday cup and a SEM without its
    // high voltage see no gain.
    double semGain = 1.0;
    double semGainSetting = 0.0, semGainDecade = 0.0;
    double semGainAt(int setting) const;

    // A generator with the peaks of air (N2, O2, H2O, Ar, CO2).
    static Generator air();
    double currentAt(int mass, long reply) const;
};

inline constexpr int kTableMasses = 400;
inline constexpr int kImAiRows = 20;

// A change of the unit at a time after it began serving or after a number of
// data replies ("DD" answers since it began serving).
struct SimEvent {
    enum class Action { Errors, FaultsWhenOn, Silence, Resume, Analog1, TotalPressure };
    long atMs = -1;           // -1: not by time
    long afterReplies = -1;   // -1: not by replies
    Action action = Action::Errors;
    int value = 0;            // the flags of Errors and FaultsWhenOn
    double volts = 0;         // the new volts of Analog1
    double pascals = 0;       // the new total pressure of TotalPressure
    bool done = false;
};

struct SimState {
    // --- The unit itself (hardware settings, not changed by commands) ---
    // Command mode of the unit's sensor type: a unit of mode 0 answers "DP1"
    // with its 256-entry hexadecimal table whatever "CM" it was sent last.
    int unitCommandMode = 2;
    int highestMass = 300;
    std::string typeData = "ET2F0";    // data characters of the "CS" reply (4 or 5)
    std::string versionData = "VER140";// six characters of the "VR" reply (1.40)
    std::string serial = "00042";
    // ON integral times in hours: "LF1", "LF2", "LS"; "FR1", "FR2", "SR" make them 0.
    int filamentHours = 1234, filament2Hours = 1234, semHours = 567;
    // Character 5 of the "ZR" reply: '1' a head that switches its emission
    // current (TVL), '0' one that does not.
    char emissionSwitch = '1';
    // The five characters after "CD(FC)=" in the table replies; empty: the
    // reply holds no such field. "CD0" replaces them.
    std::string fcDigits = "05000";
    // Faults of a part that show in "ES" only while that part is switched on
    // (16 filament, 8 SEM, 4 RF): "F0S0R0" clears them from the report.
    int faultsWhenOn = 0;

    // --- State set by commands and read back by later queries ---
    int commandMode = 2;          // "CM0".."CM2"
    // The SEM setting's width: "SE%03d" in command mode 1, "SE%04d" in mode 2.
    // It is the type's mode, which the program names with the "CM1" or "CM2"
    // right after "CN"; the "CM0" .. "CM2" around a parameter read or a
    // maintenance exchange do not change it.
    int semWidthMode = 2;
    bool modeAfterConnect = false;  // "CN" was sent and its "CM" is still to come
    int interlockCommand = -1;    // "IL0"/"IL1"
    int measurementGroup = 0;     // "G0" Scan, "G1" Trend/He leak/Calibration, "G2" Analog
    int firstMass = 1, lastMass = 50;         // Scan range ("FM..LM.." after "G0")
    int analogFirst = 1, analogLast = 5;      // Analog range in steps of 20 points ("FM..LM.." after "G2")
    std::array<int, 21> channelMass{};        // "MC%02dMM%03d", 1..20
    int speedCode = 0;            // "SD%d"
    int electronEnergy = 70;      // "EE%2d"
    int focusVoltage = 0, extractVoltage = 0;  // "VG%03d", "VS%03d"
    int emissionCode = -1;        // "IE%03d"
    std::string emissionSetting;  // the text after the last "ZB" ("1,007,104")
    bool faradayCup = true;       // "SF" / "SS"
    int semVoltage = 0;           // "SE%03d" / "SE%04d"
    int filamentSelect = 0;       // "FA" 0 / "FB" 1
    int movingAverage = 0;        // "IH%02d"
    int amplification = 0;        // "RA" 0, "RH%d" the factor
    int pressureUnit = 0;         // "UC%d"
    std::string tpInterlockCode = "0000", tpSetpointCode = "0000";  // "TP...." / "EP...."
    bool errorRelay = false, warningRelay = false;           // "E1"/"E0", "W1"/"W0"
    std::vector<std::string> relayLog;                       // each relay change: "E1", "E0", "W1", "W0"
    int linearityCode = 0;        // "LC%d"
    int anyMass = 44;             // "AM%03d": the mass of the head's ANY channel
    bool filament = false, rf = false, sem = false, measuring = false;
    bool degasMode = false;       // "DM1" / "DM0"
    int degasCode = 0;
    int errorFlags = 0;           // SensorErrorFlags reported whatever is on: 16 filament .. 1 external interlock
    bool tpSetpointReached = false;  // the T.P. setpoint character of the data replies
    std::array<int, kTableMasses + 1> dac{};  // mass calibration table, "MA" / "DP1".."DP13"
    std::array<std::string, kImAiRows> imAi; // 30-character rows of "DP80", "IM" replaces them
    // The resolution table, points 1..10: mass (OU) and setting (OD, 80..255),
    // "OU%02d%03dOD%03d" sets one point.
    std::array<int, 11> resolutionMass{0, 2, 50, 80, 110, 140, 170, 210, 240, 270, 300};
    std::array<int, 11> resolutionSetting{0, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    // What the unit noted but acknowledged anyway (an out-of-range point).
    std::vector<std::string> warnings;
    // Where the Analog peaks sit: mass m at DAC 20m - 10 + analogShift,
    // whatever table was sent (the table only names the scale).
    int analogShift = 0;
    // The zero-offset adjustment of "GC1" (FC) / "GC2" (SEM), ended by
    // "GC0": "DS" reports "3" while it runs, "1" otherwise. It runs for
    // adjustMs after the command, or, when adjustReads >= 0, for that many
    // "DS" reads.
    int adjustment = 0;
    long adjustMs = 6000;
    int adjustReads = -1;
    int adjustReadsLeft = 0;
    std::chrono::steady_clock::time_point adjustSince{};
    // "IN1" refused this many times before it is taken.
    int refuseInit = 0;
    int lastInit = 0;              // the last "IN%d" taken
    int rfValue = 0;               // "RF%d"
    // "CO" + four digits abcd: the total-pressure factor a.bc x 10^(d - 5)
    // the unit applies to every later T.P. reading ("1005": 1.00).
    std::string coCode = "1005";
    // Fields of the parameter pages set by the configuration: command
    // ("DP45") -> (field 1..110, value).
    std::map<std::string, std::pair<int, int>> parameterFields;
    std::string ipAddress = "127.000.000.001";  // "IP", read back by "IR"
    long dataReplies = 0;          // since the last "ST"
    int analogPosition = 1;        // start position of the next Analog reply
    long totalDataReplies = 0;     // since the unit began serving
    // The values follow totalDataReplies instead of dataReplies, so a new
    // measurement does not start them again.
    bool valuesRunOn = false;
    bool silent = false;           // answers nothing (a unit that went away)
    // The last recipe text the unit took ("G0FM001LM050SD1EE70"...) since it
    // was powered on; empty: none yet.
    std::string lastRecipe;
    // How often the unit restarted (lost power and came back) while serving.
    int restarts = 0;
    std::vector<SimEvent> events;
    std::chrono::steady_clock::time_point servingSince = std::chrono::steady_clock::now();

    SimState();
};

class SimSensor {
public:
    explicit SimSensor(int number = 1);

    // Datagrams answering `command`; empty when the command gets no answer.
    std::vector<std::string> handle(std::string_view command);

    // The unit loses its power and comes back: what commands set goes back
    // to power-on (filament, SEM and RF off, not measuring, out of degas
    // mode, command mode 2, collector FC, the conditions and the recipe
    // lost, relays released); what the unit stores (its type, mass and IM-AI
    // tables, resolution table, FC factor, address, ON times) and its own
    // faults stay. A silent unit answers again.
    void restart();

    int number() const { return number_; }
    SimState& state() { return state_; }
    const SimState& state() const { return state_; }
    Generator& generator() { return generator_; }

    // Builders of the fixed-length replies (exposed for tests).
    std::string ack() const;
    std::string nak() const;
    std::string scanReply();
    std::string trendReply();
    std::string analogReply();
    std::string degasReply() const;
    std::string gaugeReply() const;
    std::string errorStatusReply() const;
    std::string tableReply(int firstMassOfBlock, int values) const;
    std::string dacTableModeZero() const;
    std::string imAiReply() const;
    // "DP1" (1), "DP2" (2) or "DP3" (3) in command mode 0: the parameter
    // list, items "NAME=value," ("CD(FC)=" and five digits in list 2).
    std::string parameterListReply(int list) const;
    std::vector<std::string> multiDatagramReply(int datagrams) const;
    // "DS": "GC%d STATUS:%c", the character "3" while an adjustment runs.
    std::string adjustStatusReply();
    // "DP41".."DP44" (page 1..4): the resolution settings of 100 masses,
    // linear between the table's points (rounded), flat outside.
    std::string resolutionPageReply(int page) const;
    int resolutionAt(int mass) const;
    // "DP120".."DP123" (k 0..3): four status values "%4d(%04Xh)".
    std::string statusValuesReply(int k) const;
    // A parameter page of command mode 0 ("DP21".."DP99", "DP500".."DP699"):
    // 110 five-digit fields (0..190) from the command's start column, laid
    // out as the program reads them; none for another command.
    std::optional<std::string> parameterPageReply(std::string_view command) const;
    // The factor of the last "CO" on the T.P. readings.
    double totalPressureFactor() const;

    // Label + body + sum + CR LF.
    std::string finish(std::string body) const;

    // Applies the events that are due (called before each command).
    void applyDueEvents(std::chrono::steady_clock::time_point now);

    // SensorErrorFlags as "ES" and the data replies report them now.
    int reportedErrors() const;

    // First Analog start position and the last one of a sweep.
    int analogStartPosition() const { return (state_.analogFirst - 1) * 20 + 1; }
    int analogEndPosition() const { return (state_.analogLast - 1) * 20 + 1; }

private:
    // The reply number the values of the next data reply are taken at
    // (counts the reply since "ST").
    long nextValueReply();
    int number_;
    SimState state_;
    Generator generator_;

    std::string values(int count, int firstIndex, bool trend);
    // Whether ions are measured now: filament on, and on the SEM collector
    // the SEM on. Otherwise every current reads 0.
    bool ionsReachCollector() const;
    double measuredCurrent(int mass, long reply) const;
    std::string tail() const;
    bool applySettings(std::string_view command);
};

// Five characters "abcde" for a.bc x 10^-de (values below 1e-99 give 00099).
std::string encodeCurrent(double value);
// Four characters "abcd" for a.bc x 10^-d, the total-pressure field of the data
// replies. One exponent digit only: values below 1.00e-9 report the field's
// lowest value "1009", values of 10 and more its highest, "9990".
std::string encodePressure(double value);

// Where the fields of a parameter page begin in the reply ("#nn" counted):
// 84, 89, 85 or 90 by the page's number; -1 for a command that is no page.
int parameterPageStart(std::string_view command);
// Field i (1-based) of a parameter page: its column relative to the start.
// Fields are 7 apart, 8 after every 5th and 18 after every 10th.
int parameterFieldOffset(int i);
inline constexpr int kParameterFields = 110;

// One setting item of a command text: a name (one letter before a digit, else
// two letters) and the value characters after it.
struct CommandItem {
    std::string name;
    std::string value;
};
// Splits a command text that chains settings ("G0FM001LM100SD1EE70") into
// its items. False when a character cannot start an item.
bool splitCommandItems(std::string_view text, std::vector<CommandItem>& out);

}  // namespace sensorsim
