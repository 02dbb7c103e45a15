#pragma once
// The recipe editor's members and their conversion to and from a recipe
// record, kept apart from any window so that the conversion, the checks and
// the channel sort can be tested and fuzzed on their own.
//
// A record comes from a file, so every byte that would index a table is
// brought into range when it is loaded; the editor then only ever stores
// values it can show.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recipes/recipe_record.h"

namespace recipes {

inline constexpr int kChannels = 20;

// Editor mode index: MeasurementMode minus 1.
enum EditorMode : int {
    EditScan = 0, EditTrend = 1, EditAnalog = 2, EditCalibration = 3, EditDegas = 4, EditHeLeak = 5,
};

// What the editor needs of one sensor type.
struct EditorSensorType {
    std::string name;            // bytes as the INI file gave them
    int minMass = 1;
    int maxMass = 100;
    bool calibrationAllowed = true;
    bool totalPressureGauge = true;
    bool degasAllowed = true;
    int ionVoltageMin = 20;
    int ionVoltageMax = 70;
};

// The editor's data-exchange members and the inputs that travel with them.
struct RecipeEditorValues {
    // --- exchange members -----------------------------------------------
    int modeIndex = -1;
    std::string recipeNumberText;
    std::string name;              // as shown and typed (UTF-8)
    int ionVoltage = 0;
    int channelOn[kChannels] = {};
    int channelMass[kChannels] = {};
    int analog1On = 0, analog2On = 0, totalPressureOn = 0;
    int reference = -1, unit = -1;
    std::string sensorTypeName;
    int degasMode = -1, maxPower = 0, degasMinutes = 0, degasHours = 0, sendCount = 0;
    int scanAuto = 0, trendAuto = 0;
    double scanSampling = 0, trendSampling = 0;   // seconds
    int scanEndHours = 0, trendEndHours = 0, scanEndMinutes = 0, trendEndMinutes = 0;
    int analogFirst = 0, scanFirst = 0, analogLast = 0, scanLast = 0;
    int dataSaveIndex = -1;        // radio order: AutoSave, Confirmation, at Sampling, NoSave
    int calibrationMass = 0;
    int pressureWarningActive = 0;
    std::string calibPressureText, calibCurrentText;
    int scanEndKind = -1, trendEndKind = -1, linearity = -1, trendUnit = -1, trendReference = -1;
    int semGainMass = 0, semGain = 0;
    int ratio1On = 0, ratio2On = 0, gasAlarmActive = 0, calcActive = 0, sort = 0;

    // --- inputs carried beside them ---------------------------------------
    int sensorTypeIndex = 0;
    int sweepSpeed = 0;
    float calibPressure = 0, calibCurrent = 0;
    int calibrationMethod = 0;
    int ratioMass[4] = {};         // 1000 = total pressure
    // The name's bytes as loaded and how they were shown: an unchanged name
    // is stored as the same bytes, whatever encoding they were in.
    std::string loadedNameBytes, loadedNameShown;
};

// Mapping between the "Data Save" radio index and the stored code: the
// radios stand AutoSave, Confirmation, at Sampling, NoSave (codes 0, 1, 3, 2).
int dataSaveIndexFromCode(int code);
int dataSaveCodeFromIndex(int index);

// Sampling interval: tenths of a second in the record, seconds in the editor.
// A stored value comes back unchanged; digits below a tenth are cut.
double tenthsToSeconds(int tenths);
int secondsToTenths(double seconds);

// "%10.2e" with a two-digit exponent (" 1.00e-10").
std::string formatCalibrationValue(double v);

// Recipe name: at most 40 stored bytes; typed text is UTF-8 and is shortened
// only at a character boundary. An unchanged name is stored as the bytes it
// was read with (legacy text included), so only a typed name can be too long.
inline constexpr int kNameMaxBytes = 40;
std::string nameBytesForStore(const RecipeEditorValues& v);
bool nameTooLong(const RecipeEditorValues& v);

// Loads a record into editor members. Codes out of range open as the first
// valid value; texts are read within their fields.
RecipeEditorValues loadEditorValues(const RecipeRecord& r, int sensorTypeCount);

// Writes every field the editor shows into `r`; the blocks the editor only
// carries (threshold sets, gas and calculation blocks, reserved bytes) are
// whatever `r` already holds. The stored-record rules are applied on the way.
struct StoreRules {
    int modelCode = 0;
    bool linearityAllowed = false;   // TVL head and [Linearity] LinearityFlag
};
void storeAllFields(const RecipeEditorValues& v, RecipeRecord& r, const StoreRules& rules);

// Head family of a sensor-type name (modelCode coding).
inline int modelCodeForType(const EditorSensorType& t) { return headFamilyFromName(t.name); }

// ---------------------------------------------------------------------------
// Channel stores of Trend and He leak.

struct ChannelRows {
    float threshold[kChannels][kQuantities][kLevels];
    std::int32_t enable[kChannels][kLevels];
};
struct ChannelStore {
    int mass[kChannels] = {};
    int on[kChannels] = {};
    int pressureWarningActive = 0;
    ChannelRows single{}, idle{}, process{};
};
void copyRowsFrom(ChannelRows& rows, const PressureAlarmArrays& set);
void copyRowsFrom(ChannelRows& rows, const PressureAlarmSet& set);
void copyRowsTo(const ChannelRows& rows, PressureAlarmArrays& set);
void copyRowsTo(const ChannelRows& rows, PressureAlarmSet& set);

// The Trend store as the editor opened (its current values) and the He leak
// store as a fresh one: Ch1 mass 4 on with the current Ch1 row, Ch2..Ch20 at
// the type's maximum mass, off, default rows.
ChannelStore trendStoreFrom(const RecipeEditorValues& v, const RecipeRecord& work);
ChannelStore heLeakStoreFrom(const RecipeEditorValues& v, const RecipeRecord& work, int maxMass);
void saveToStore(ChannelStore& s, const RecipeEditorValues& v, const RecipeRecord& work, bool withConditionRows);
void loadFromStore(const ChannelStore& s, RecipeEditorValues& v, RecipeRecord& work, bool withConditionRows);

// ---------------------------------------------------------------------------
// Checks. Each returns the message to show, or nothing when the value passes.

inline constexpr const char* kMessageCaption = "Recipe edit";
std::optional<std::string> checkScanRange(int first, int last, int minMass, int maxMass);
std::optional<std::string> checkAnalogRange(int first, int last, int maxMass);
std::optional<std::string> checkScanSampling(double seconds);
std::optional<std::string> checkTrendSampling(double seconds);
struct DegasMinimum { int hours, minutes; };
// The shortest allowed time when the given one is too short.
std::optional<DegasMinimum> degasMinimum(int degasMode, int hours, int minutes, int maxPower, int sendCount);
std::string degasMessage(const DegasMinimum& m);
std::optional<std::string> checkIonVoltage(int volts, int minV, int maxV);
std::optional<std::string> checkCalibPressure(const std::string& pressureText, const std::string& currentText);
std::optional<std::string> checkCalibCurrent(const std::string& currentText);
// Which field failed: 0 calibration mass, 1 SEM-gain mass.
struct MassFault { int field; std::string message; };
std::optional<MassFault> checkCalibMasses(int calibMass, int semMass, int minMass, int maxMass);

// The channel-table step of a Trend exchange: range and duplicate checks,
// then the measured channels sorted by mass with their rows of the single,
// Idle and Process sets. On failure nothing moves.
struct ChannelSortResult {
    bool ok = true;
    int failChannel = 0;           // 1-based channel whose mass field takes the focus; 0: none measured
    std::string message;
};
ChannelSortResult checkAndSortChannels(RecipeEditorValues& v, RecipeRecord& work, int minMass, int maxMass,
                                       bool baselineHold, int baselineMass, ChannelStore* trendStoreWhileInit);

// Ratio lists: the masses of the measured channels in channel order, then
// "TP" when T.P. is measured. The stored mass selects the entry equal to it
// (none when absent).
std::vector<std::string> ratioListEntries(const RecipeEditorValues& v);
int ratioEntryFor(const std::vector<std::string>& entries, int storedMass);
// "TP" is 1000; a text without a number gives nothing.
std::optional<int> ratioMassFromText(const std::string& text);

// Row flags handed to the threshold dialogs: 20 channels, Ratio1, Ratio2.
std::array<int, 22> thresholdRowFlags(const RecipeEditorValues& v, bool trend, bool baselineHold, int baselineMass);
// The Scan dialog's rows: mass 0..300 in use exactly within first..last.
std::array<int, 301> scanRowFlags(int first, int last);

// First operand outside the Scan range among the defined calculated values.
bool calcOperandsOutsideScan(const RecipeRecord& work, int first, int last);

}  // namespace recipes
